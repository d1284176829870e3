#pragma once

#include "data/models/folder_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/home/home_filter.h"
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
class HomeCreation;
class HomeRecordingWatch;
class HomeSelection;
class WAnimationSwitcher;
class HomeStartup;
class MacHomeSidebar;
class MacResizableSidebarLayout;
class MacTitlebarSidebarToggle;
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
    static constexpr double kDefaultSidebarWidth = 240;

    explicit HomePage(bool isNewUser = false, QWidget* parent = nullptr);
    ~HomePage() override;

    // --- State, for the views and for tests.
    const QString& subscriberId() const { return m_subscriberId; }
    bool isNewUser() const { return m_isNewUser; }
    WStat loadStat() const;
    const QString& searchText() const { return m_searchText; }
    const std::optional<FolderModel>& selectedFolder() const { return m_selectedFolder; }
    MacHomeSection section() const { return m_section; }
    std::optional<qint64> selectedNotebookId() const { return m_selectedNotebookId; }
    bool sidebarVisible() const { return m_sidebarVisible; }
    double sidebarWidth() const { return m_sidebarWidth; }
    bool isEditMode() const;
    HomeViewState viewState() const;
    // Whether the New-button slot holds the button now.
    bool newButtonPresent() const;

    MacHomeSidebar* sidebar() const { return m_sidebar; }
    MacResizableSidebarLayout* sidebarLayout() const { return m_layout; }
    HPContent* library() const { return m_library; }
    MacAllNotebooksTopBar* topBar() const { return m_topBar; }
    QWidget* embeddedDetails() const { return m_details; }
    QWidget* ragPage() const { return m_rag; }
    QWidget* newButtonSlot() const { return m_newButtonSlot; }
    FloatingBtn* floatingBtn() const { return m_floatingBtn; }
    // Selection mode: the ticked notebooks, the bulk actions and the action bar's slot.
    HomeSelection* selection() const { return m_selection; }
    WAnimationSwitcher* actionBarSlot() const { return m_actionBarSlot; }
    // The mini recording bar's place at the bottom of the content area (hidden without a bar).
    QWidget* recordBarHost() const { return m_recordBarHost; }
    bool showRecordBar() const { return m_showRecordBar; }
    const std::optional<SourceModel>& selectedSource() const { return m_selectedSource; }
    bool selectedIsCreate() const { return m_selectedIsCreate; }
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
    void toggleMacSidebar();
    void setMacSidebarVisible(bool visible);
    void setMacSidebarWidth(double width);

    // The library filter and tag vocabulary over the current services.
    static QList<NotebookModel> getList(
        const QList<NotebookModel>& list, const QString& search, const QStringList& tags, const std::optional<FolderModel>& folder);
    static QStringList getTagList();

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
    void refreshActionBar();
    // Empties the library column (bar and library) for a fresh one.
    void clearLibrary();
    // Takes the embedded notebook away, when one shows.
    void closeDetails();
    MacAllNotebooksTopBar* buildTopBar();
    void placeOverlays();
    void clearMacNotebookSelection();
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
    // Asks a guest to bind an account; settles "migration" unless the server question failed.
    QCoro::Task<void> askMigration();
    void setRecordBarShown(bool shown);
    void refreshRecordBar();

    QString m_subscriberId;
    bool m_isNewUser;
    QString m_searchText;
    std::optional<FolderModel> m_selectedFolder;
    QStringList m_selectedTags;
    MacHomeSection m_section = MacHomeSection::notebooks;
    std::optional<qint64> m_selectedNotebookId;
    std::optional<NoteModel> m_selectedNote;
    bool m_selectedIsCreate = false;
    std::optional<SourceModel> m_selectedSource;
    bool m_sidebarVisible = true;
    double m_sidebarWidth = kDefaultSidebarWidth;
    double m_floatingBtnSpace = 0;
    bool m_showRecordBar = false;
    bool m_started = false;
    QPointer<HomeRecordingWatch> m_recordingWatch;
    HomeStartup* m_startup = nullptr;
    HomeCreation* m_creation = nullptr;
    HomeSelection* m_selection = nullptr;

    WScrollController* m_scrollController = nullptr;
    WUiTimer m_searchDebounce;
    MacResizableSidebarLayout* m_layout = nullptr;
    MacTitlebarSidebarToggle* m_toggle = nullptr;
    MacHomeSidebar* m_sidebar = nullptr;
    QWidget* m_contentArea = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    QWidget* m_rag = nullptr;
    QWidget* m_libraryHost = nullptr;
    QVBoxLayout* m_libraryLayout = nullptr;
    // The library's bar and grid; hidden, not deleted, while a notebook is open inside the page.
    QWidget* m_libraryColumn = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QPointer<HPContent> m_library;
    QPointer<MacAllNotebooksTopBar> m_topBar;
    bool m_topBarSelectionMode = false;
    QPointer<QWidget> m_details;
    // What held the keyboard's focus in the library when a notebook opened: it takes it back when
    // the notebook closes.
    QPointer<QWidget> m_focusBeforeDetails;
    QString m_detailsKey;
    QString m_libraryKey;
    QWidget* m_newButtonSlot = nullptr;
    FloatingBtn* m_floatingBtn = nullptr;
    WAnimationSwitcher* m_actionBarSlot = nullptr;
    bool m_actionBarShown = false;
    // The library entry the keyboard left for the selection's action bar.
    int m_entryBeforeActionBar = -1;
    QWidget* m_recordBarHost = nullptr;
    QPointer<QWidget> m_recordBar;
};
