#pragma once

#include "data/models/notebook_model.h"
#include "kit/theme/w_color.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class DummyChat;
class PageLayout;
class QScrollArea;
class WMasonryGridView;

// The user's notebooks day by day, newest first, each as a small card of title and snippet, with
// a chat bar over the bottom that opens the assistant as a sheet. The groups are taken from the
// notebook store once, when the page opens: later changes show when it is opened again.
class TimelinePage : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString label;
        QList<NotebookModel> notebooks;
    };
    // Notebooks with a creation time and a non-blank snippet, newest first, grouped under the
    // local day they were created (labels in the interface language's date format).
    static QList<Group> buildGroups(const QList<NotebookModel>& notebooks);

    // What the page draws, from the theme.
    struct Look {
        double groupSpacing = 0;
        double bottomSpace = 0;
        double labelGap = 0;
        double gridSpacing = 0;
        double cardRadius = 0;
        WColor cardColor;
        WColor footerColor;
        double footerRadius = 0;
        double labelOpacity = 0;
        double snippetOpacity = 0;
    };
    static Look look();

    explicit TimelinePage(QWidget* parent = nullptr);

    const QList<Group>& groups() const { return m_groups; }
    PageLayout* pageLayout() const { return m_layout; }
    QScrollArea* list() const { return m_list; }
    QList<WMasonryGridView*> grids() const { return m_grids; }
    DummyChat* chatBar() const { return m_chat; }
    QWidget* footer() const { return m_footer; }

    // Reports the tap and opens the notebook on the home page.
    QCoro::Task<void> handleTapCard(NotebookModel notebook);
    // The assistant over all notebooks as a sheet; `stt` starts dictation once it shows.
    QCoro::Task<void> openAssistant(bool stt);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildView();
    // Builds the views again in the theme and the language now in force.
    void applyLook();
    QWidget* buildBody();
    QWidget* buildCard(const NotebookModel& notebook);

    QList<Group> m_groups;
    PageLayout* m_layout = nullptr;
    QScrollArea* m_list = nullptr;
    QList<WMasonryGridView*> m_grids;
    DummyChat* m_chat = nullptr;
    QWidget* m_footer = nullptr;
};
