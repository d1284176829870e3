#pragma once

#include "notebooks/content/dp_content.h"

#include "notebooks/details/details_controller.h"

#include <QPointer>
#include <QWidget>

class DetailsPageBottom;
class DpTop;
class PageLayout;
class QVBoxLayout;

// The notebook page: the top bar, the content area with the bottom bar laid over its lower
// edge and, while this notebook is being recorded, the recording bar. Embedded in the home
// page's split view the top bar is the sub-page header with the close button; standalone it
// sits in the standard page frame. The behaviour lives in the controller; the page redraws
// on its `changed`.
class DetailsPage : public QWidget {
    Q_OBJECT
public:
    using Params = DetailsController::Params;
    // `controller`: one made by the caller (tests), else the page makes its own. The page opens
    // it either way.
    explicit DetailsPage(Params params, QWidget* parent = nullptr, DetailsController* controller = nullptr);
    ~DetailsPage() override;

    // The content area: for now a plain box that keeps the page's inputs for the content view.
    // The content view (title, source pane, notes) of the controller's notebook.
    DpContent* content() const { return m_content; }

    DetailsController* controller() const { return m_controller; }
    DpTop* topBar() const { return m_top; }
    DetailsPageBottom* bottomBar() const { return m_bottom; }
    // The recording bar when it shows.
    QWidget* recordBar() const { return m_recordBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBody();
    // Builds the views again in the theme and the language now in force.
    void applyLook();
    void refresh();
    DpContent::Params contentParams() const;
    void rebuildTop();
    void refreshRecordBar();
    void placeBody();

    DetailsController* m_controller = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_topHost = nullptr;
    DpTop* m_top = nullptr;
    QString m_topKey;
    QWidget* m_body = nullptr;
    DpContent* m_content = nullptr;
    DetailsPageBottom* m_bottom = nullptr;
    QWidget* m_recordHost = nullptr;
    QPointer<QWidget> m_recordBar;
    PageLayout* m_frame = nullptr;
};
