#pragma once

#include "data/models/folder_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;
class WText;
class WUiAnimation;
class WMasonryGridView;
class WPullRefreshListView;
class WRefreshController;
class WScrollController;

// The library: a masonry grid of notebook cards with pull-to-refresh, the empty state, or the
// load state's loading and error views. The grid builds only the cards near the viewport; new
// parameters are shown in place (setParams), so a change costs what it touches.
class HPContent : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // The room the page's floating controls take at the bottom: the empty state's bottom
        // margin, and kept out of the grid's viewport.
        double bottomOffset = 0;
        QList<NotebookModel> notebooks;
        WStat loadStat = WStat::unset;
        WScrollController* scrollController = nullptr;
        bool keyboardVisible = false;
        std::optional<FolderModel> folder;
        bool selectionMode = false;
        QSet<qint64> selectedIds;
        QString searchText;
        std::function<void(const NotebookModel&)> onTapNotebook {};
        // "toggle", "edit", "delete", "folder", "select" with the card's notebook.
        std::function<void(const QString& action, const NotebookModel&)> onAction {};
        std::function<void(const NotebookModel&)> onCancelSelection {};
        // Runs forward as selection mode comes in: the cards slide their check boxes in with it.
        const WUiAnimation* editModeAnimation = nullptr;
        std::function<QCoro::Task<void>()> onRefresh {};
        std::function<void()> onGoBack {};
    };
    explicit HPContent(Params params, QWidget* parent = nullptr);
    ~HPContent() override;

    // Shows `params`. While the grid stays, it keeps its scroll position and every built card
    // whose notebook, sources and state are unchanged; only the changed cards are built again
    // (a new search text starts the grid from the top). Anything else is built anew.
    void setParams(Params params);
    const Params& params() const { return m_params; }

    // What shows: "loading", "error", "grid" or "empty".
    QString shownKind() const { return m_kind; }
    WMasonryGridView* grid() const { return m_grid; }
    WPullRefreshListView* pullRefresh() const { return m_pull; }
    WRefreshController* refreshController() const { return m_refresh; }
    // The empty state's go-back link, when shown.
    QWidget* goBackLink() const { return m_goBack; }
    // Runs the refresh as a pull past the trigger would.
    void refresh();
    void retry();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Everything a card shows: a built card whose inputs are unchanged is kept.
    struct CardInputs {
        NotebookModel notebook;
        std::optional<SourceModel> firstSource;
        QList<SourceModel> sources;
        QString searchText;
        bool selectionMode = false;
        bool selected = false;
        bool recorderStopped = true;
        bool operator==(const CardInputs&) const = default;
    };
    CardInputs inputsOf(const NotebookModel& notebook) const;
    static QString kindOf(const Params& params);
    void build();
    QWidget* buildList();
    QWidget* buildEmpty();
    QWidget* buildCard(int index);
    // The grid's key of entry `index`: the notebook, and how often its card had to be rebuilt.
    QString keyOf(int index) const;
    void updateColumns();

    Params m_params;
    QString m_kind;
    QVBoxLayout* m_layout = nullptr;
    QHash<const QWidget*, CardInputs> m_inputs;
    QHash<qint64, int> m_generations;
    WMasonryGridView* m_grid = nullptr;
    WPullRefreshListView* m_pull = nullptr;
    WRefreshController* m_refresh = nullptr;
    QWidget* m_goBack = nullptr;
    bool m_refreshing = false;
};

// The bar above the library: the logo (or, while a folder is shown, a back button and the folder's
// name), the timeline button and, outside selection mode, a menu whose one entry enters selection
// mode.
class MacAllNotebooksTopBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onTapTimeline {};
        std::function<void()> onEnterSelectMode {};
        std::function<void()> onBack {};
        bool selectionMode = false;
        // The heading beside the back button: the shown folder's name.
        QString title {};
    };
    explicit MacAllNotebooksTopBar(Params params, QWidget* parent = nullptr);

    const Params& params() const { return m_params; }

    QWidget* logo() const { return m_logo; }
    QWidget* backButton() const { return m_back; }
    // The folder's name beside the back button; null without one.
    WText* titleView() const { return m_title; }
    QWidget* timelineButton() const { return m_timeline; }
    QWidget* moreButton() const { return m_more; }
    static QString logoAsset(bool light);

private:
    Params m_params;
    QWidget* m_logo = nullptr;
    QWidget* m_back = nullptr;
    WText* m_title = nullptr;
    QWidget* m_timeline = nullptr;
    QWidget* m_more = nullptr;
};

// The bar of a notebook opened inside the home page: the notebook page's own top bar in its
// desktop form.
class MacDetailsTopBar : public QWidget {
    Q_OBJECT
public:
    MacDetailsTopBar(QWidget* leading, bool isRecording, const NotebookModel& notebook,
        QWidget* parent = nullptr);
};
