#pragma once

#include "data/models/recorder_notebook.h"
#include "kit/models/w_stat.h"
#include "kit/w_logger.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class PageLayout;
class QScrollArea;
class QVBoxLayout;
class TCTAButton;
class WRefreshController;
class WStatBuilder;

// How a recording's row shows: its title (the creation date when it has none), its length and
// its check mark.
struct RecordFileRowLook {
    QString title;
    QString length;
    bool selected = false;
    QString checkIcon;
    double checkOpacity = 1;
    bool operator==(const RecordFileRowLook&) const = default;
};

// Lists the recordings of the linked companion recorder page by page, lets the user pick some and
// imports them: the server makes a notebook with its sources of each, which are stored here and
// whose transcripts are fetched. The stores outlive the page: an import it started goes on.
class RecordFilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSuccessMs = 3000;

    explicit RecordFilePage(QWidget* parent = nullptr);

    static RecordFileRowLook rowLook(const RecorderNotebook& recording, bool selected);

    qint64 page() const { return m_page; }
    WStat loadState() const { return m_stat; }
    bool hasMore() const { return m_hasMore; }
    const QList<qint64>& selectedIds() const { return m_selected; }
    const QList<RecorderNotebook>& recordings() const { return m_recordings; }
    WRefreshController* listController() const { return m_controller; }
    PageLayout* pageLayout() const { return m_layout; }
    WStatBuilder* statView() const { return m_statView; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The rows shown, in list order.
    QList<QWidget*> rows() const;
    TCTAButton* importButton() const { return m_importButton; }

    QCoro::Task<void> load(qint64 page);
    // The error view's retry: from page 0 with an empty list.
    void retry();
    // Loads the page after the last one, as reaching the list's end does.
    void loadMore();
    // A row's tap: selects the recording, or unselects it when selected.
    void toggle(const RecorderNotebook& recording);
    QCoro::Task<void> handleImport();

private:
    // A page that leaves no room to scroll can never reach the list's end: the next is asked for.
    void loadMoreIfItFits();
    void rebuild();
    QWidget* buildList(QWidget* parent);
    QWidget* buildRow(const RecorderNotebook& recording);
    void appendRows(qsizetype from);
    void refreshRow(QWidget* row);
    void closePage();

    WLogger m_logger { QStringLiteral("RecordFilePage") };
    qint64 m_page = 0;
    WStat m_stat = WStat::loading;
    bool m_hasMore = true;
    QList<qint64> m_selected;
    QList<RecorderNotebook> m_recordings;
    WRefreshController* m_controller = nullptr;
    PageLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    WStatBuilder* m_statView = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_rowsHost;
    QVBoxLayout* m_rowsLayout = nullptr;
    TCTAButton* m_importButton = nullptr;
};
