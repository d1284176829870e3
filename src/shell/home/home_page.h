#pragma once

#include "data/models/folder_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/home/home_filter.h"
#include "shell/home/home_nav.h"
#include "shell/home/hp_content.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class FloatingBtn;
class HomeActionBar;
class HomeRecordBar;
class HomeCreation;
class HomeLibraryColumn;
class HomeRecordingWatch;
class HomeSelection;
class HomeSidebarChrome;
class WAnimationSwitcher;
class HomeStartup;
class MacHomeSidebar;
class MacResizableSidebarLayout;
class QStackedLayout;
class QVBoxLayout;
class WScrollController;

// The signed-in user's first screen: the sidebar, the library (or the chat with all notebooks,
// or one notebook opened inside the page) and the New button. It loads the library once it is
// built, starts the background duties that keep it current (`HomeStartup`) after its first
// frame, and hands the roads to a new notebook to `HomeCreation`.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(bool isNewUser = false, QWidget* parent = nullptr);
    ~HomePage() override;

    // --- State, for the views and for tests.
    WStat loadStat() const;
    const QString& searchText() const { return m_nav.searchText; }
    const std::optional<FolderModel>& selectedFolder() const { return m_nav.folder; }
    MacHomeSection section() const { return m_nav.section; }
    std::optional<qint64> selectedNotebookId() const { return m_nav.notebookId; }
    bool isEditMode() const;
    HomeViewState viewState() const;
    // Whether the New-button slot holds the button now.
    bool newButtonPresent() const;

    MacHomeSidebar* sidebar() const { return m_sidebar; }
    MacResizableSidebarLayout* sidebarLayout() const;
    // Whether the sidebar shows, its width and the title bar's toggle.
    HomeSidebarChrome* sidebarChrome() const { return m_sidebarChrome; }
    HPContent* library() const;
    MacAllNotebooksTopBar* topBar() const;
    QWidget* embeddedDetails() const;
    QWidget* ragPage() const { return m_rag; }
    QWidget* newButtonSlot() const { return m_newButtonSlot; }
    FloatingBtn* floatingBtn() const { return m_floatingBtn; }
    // Selection mode: the ticked notebooks, the bulk actions and the action bar's slot.
    HomeSelection* selection() const { return m_selection; }
    WAnimationSwitcher* actionBarSlot() const;
    // The mini recording bar's place at the bottom of the content area (hidden without a bar).
    QWidget* recordBarHost() const;
    bool showRecordBar() const;
    const std::optional<SourceModel>& selectedSource() const { return m_nav.source; }
    bool selectedIsCreate() const { return m_nav.isCreate; }
    WScrollController* scrollController() const { return m_scrollController; }
    HomeStartup* startup() const { return m_startup; }
    HomeCreation* creation() const { return m_creation; }

    // --- Handlers of the sidebar, the library and the bars.
    void handleChanged(const QString& text);
    void handleSubmit(const QString& text);
    void handleTapAllNotebooks();
    void handleFolderChanged(std::optional<FolderModel> folder);
    void handleRag();
    void handleTapSetting();
    void handleTapTimeline();
    void handleTapNotebook(const NotebookModel& notebook);
    void handleMacEnterSelectMode();
    void handleTapNotebookNote(const NotebookModel& notebook, const NoteModel& note);
    void handleGoBack();

protected:
    // Focusing the search field leaves selection mode.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    MacHomeSidebar* buildSidebar();
    // Builds the page's own views again in the theme and the language now in force.
    void applyLook();
    // Shows the state: sidebar selection, section, library or embedded notebook, New-button slot.
    void refresh();
    void refreshContent();
    void refreshNewButtonSlot();
    // Runs `then` once the sub page on top (if any) has gone as a user leaves it.
    void leaveSubPageThen(std::function<void()> then);
    void showAllNotebooks();
    void showAssistant();
    void applySearch(const QString& text);
    QCoro::Task<void> handleTap(NotebookModel notebook, std::optional<NoteModel> note, bool isCreate, bool replace);
    // Opens `notebookId` inside the page, in the notebooks section.
    void showEmbedded(std::optional<qint64> notebookId, std::optional<NoteModel> note, bool isCreate,
        std::optional<SourceModel> source);

    // The first load and the page's own listeners, on the turn after it is built.
    void startOnceBuilt();
    void initEvents();
    void initListener();
    void removeEvents();
    void setRecordBarShown(bool shown);

    QString m_subscriberId;
    HomeNav m_nav;
    double m_floatingBtnSpace = 0;
    bool m_started = false;
    QPointer<HomeRecordingWatch> m_recordingWatch;
    HomeStartup* m_startup = nullptr;
    HomeCreation* m_creation = nullptr;
    HomeSelection* m_selection = nullptr;

    WScrollController* m_scrollController = nullptr;
    WUiTimer m_searchDebounce;
    HomeSidebarChrome* m_sidebarChrome = nullptr;
    MacHomeSidebar* m_sidebar = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    QWidget* m_rag = nullptr;
    HomeLibraryColumn* m_column = nullptr;
    QWidget* m_newButtonSlot = nullptr;
    FloatingBtn* m_floatingBtn = nullptr;
    HomeActionBar* m_actionBar = nullptr;
    HomeRecordBar* m_recordBar = nullptr;
};
