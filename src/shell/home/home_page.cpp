/*
 * Builds the home page's sidebar, content stack and floating controls, and draws them from one
 * navigation state, m_nav. Handlers change m_nav and then call refresh, which marks the sidebar,
 * picks the assistant or the notebooks column and hands over to refreshContent for the open
 * notebook or the library. Changes in the notebook, source and settings services and in the load
 * state end in the same refresh, so drawing must tolerate being repeated at any moment. Navigation
 * from the sidebar first passes leaveSubPageThen, so m_nav stays untouched until the sub page on
 * top has agreed to close.
 */
#include "shell/home/home_page.h"

#include "data/extensions/folder_model_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_string_utils.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_action_bar.h"
#include "shell/home/home_content_frame.h"
#include "shell/home/home_creation.h"
#include "shell/home/home_library_column.h"
#include "shell/home/home_migration_question.h"
#include "shell/home/home_record_bar.h"
#include "shell/home/home_search.h"
#include "shell/home/home_selection.h"
#include "shell/home/home_sidebar_chrome.h"
#include "shell/home/home_startup.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/navigation/page_leave_keys.h"
#include "shell/services/account_services.h"
#include "shell/services/chat_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"
#include "shell/startup/first_show.h"
#include "shell/startup/settings_provider.h"
#include "shell/update/mac_update_utils.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

HomePage::HomePage(bool isNewUser, QWidget* parent)
    : QWidget(parent)
    , m_subscriberId(WStringUtils::randomString())
{
    setObjectName(QStringLiteral("HomePage"));
    m_sidebarChrome = new HomeSidebarChrome(this);
    m_scrollController = new WScrollController(this);
    m_search = new HomeSearch(this);
    connect(m_search, &HomeSearch::applied, this, &HomePage::applySearch);
    m_startup = new HomeStartup(isNewUser, this);
    connect(m_startup, &HomeStartup::migrationQuestionDue, this,
        [this] { spawn(askHomeMigration(this), QStringLiteral("home.askMigration")); });
    connect(m_startup, &HomeStartup::updateCheckDue, this,
        [this] { spawn(MacUpdateUtils::checkOnLaunch(this), QStringLiteral("home.checkUpdate")); });
    // Connected before the handler below that releases the window: Qt runs slots in the order of
    // their connection, so the library has taken its new state by the time the window may show.
    connect(m_startup, &HomeStartup::loadStatChanged, this, &HomePage::refresh);
    // The window first shows the library as loaded (or failed), never the loading view before it.
    FirstShow::instance().hold(this);
    connect(m_startup, &HomeStartup::loadStatChanged, this, [this] {
        // A failed load releases the window too; waiting for success alone would hold it back for
        // as long as loading fails.
        if (loadStat() == WStat::success || loadStat() == WStat::error)
            FirstShow::instance().release(this);
    });
    m_creation = new HomeCreation(this);
    connect(m_creation, &HomeCreation::clearSearchRequested, this, [this] {
        // Either text can be set without the other: the field holds what was typed,
        // m_nav.searchText what was last applied. With both empty there is nothing to clear and no
        // refresh is caused.
        if (!m_sidebar->searchField()->text().isEmpty() || !m_nav.searchText.isEmpty()) {
            {
                // The field's own change signal stays quiet, so the emptied search goes through
                // submit once and is not also reported as typing.
                QSignalBlocker quiet(m_sidebar->searchField());
                m_sidebar->searchField()->clear();
            }
            m_search->submit(QString());
        }
    });
    // Drops the tags and the folder but leaves the search text, which has its own request above.
    connect(m_creation, &HomeCreation::clearFiltersRequested, this, [this] {
        m_nav.tags.clear();
        m_nav.folder.reset();
        refresh();
    });
    connect(m_creation, &HomeCreation::openCreatedRequested, this,
        [this](const NotebookModel& notebook, const std::optional<SourceModel>& source) {
            // Opened with isCreate set and no note; the source, when there is one, becomes part of
            // the key that tells this page from the same notebook opened by its card.
            showEmbedded(notebook.id, std::nullopt, true, source);
        });
    m_selection = new HomeSelection(this);
    // Changes the state without drawing. The open notebook leaves the screen at the next refresh,
    // such as the one the changed signal below brings.
    connect(m_selection, &HomeSelection::embeddedDropRequested, this, [this] { m_nav.clearNotebook(); });
    connect(m_selection, &HomeSelection::changed, this, &HomePage::refresh);
    // Needs the helpers made above: it connects to m_creation, and the refresh it ends with reads
    // the load state from m_startup, edit mode from m_selection and may hand m_scrollController to
    // the library.
    buildView();
    wFollowLookChanges(this, &HomePage::applyLook);
    startOnceBuilt();
}

HomePage::~HomePage()
{
    removeEvents();
}

// Gathers a fresh snapshot at each call and caches nothing, so a caller that changes m_nav or
// waits for something must ask again instead of keeping an old one.
HomeViewState HomePage::viewState() const
{
    HomeViewState state;
    state.section = m_nav.section;
    state.selectedNotebookId = m_nav.notebookId;
    state.selectedTags = m_nav.tags;
    state.searchText = m_nav.searchText;
    state.hasFolder = m_nav.folder.has_value();
    state.isEditMode = isEditMode();
    state.hasSubPage = MacDesktopSubPageController::instance().hasSubPage();
    state.loading = loadStat() == WStat::loading;
    state.recording = !Services::get<RecordingServices>().isStop();
    return state;
}

bool HomePage::isEditMode() const { return m_selection->isEditMode(); }

WStat HomePage::loadStat() const
{
    return m_startup->loadStat();
}

// Null until refreshContent has built the first library. The object is replaced when the column's
// key changes or the look does, so callers should fetch it anew and not store it.
HPContent* HomePage::library() const { return m_column->library(); }

bool HomePage::newButtonPresent() const { return viewState().newButtonPresent(); }

void HomePage::buildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_sidebar = buildSidebar();

    auto* contentArea = new QWidget;
    m_contentStack = new QStackedLayout(contentArea);
    m_column = new HomeLibraryColumn(this);
    // The column only reports that Escape or Back was pressed; it does not close the notebook
    // itself. Clearing m_nav and refreshing leads to its leaveDetails, which removes the page and
    // shows the library again.
    connect(m_column, &HomeLibraryColumn::detailsLeft, this, [this] {
        m_nav.clearNotebook();
        refresh();
    });
    m_contentStack->addWidget(m_column->host());

    m_newButtonSlot = new QWidget;
    m_newButtonSlot->setObjectName(QStringLiteral("NewButtonSlot"));
    auto* slotLayout = new QVBoxLayout(m_newButtonSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_floatingBtn = new FloatingBtn([this](const QString& id) {
        spawn(m_creation->handleTapFloatingBtn(id), QStringLiteral("home.tapFloatingBtn"));
    });
    slotLayout->addWidget(m_floatingBtn);
    m_recordBar = new HomeRecordBar(this);
    connect(m_creation, &HomeCreation::recordBarShownRequested, m_recordBar, &HomeRecordBar::setWanted);
    connect(m_recordBar, &HomeRecordBar::tapped, m_creation, &HomeCreation::handleTapRecorder);
    connect(m_recordBar, &HomeRecordBar::pauseTapped, m_creation,
        [this] { spawn(m_creation->handleTapRecorderPause(), QStringLiteral("home.recorderPause")); });
    connect(m_recordBar, &HomeRecordBar::resumeTapped, m_creation,
        [this] { spawn(m_creation->handleTapRecorderResume(), QStringLiteral("home.recorderResume")); });
    connect(m_recordBar, &HomeRecordBar::doneTapped, m_creation,
        [this] { spawn(m_creation->handleTapRecorderDone(), QStringLiteral("home.recorderDone")); });
    auto* host = new MacDesktopSubPageHost(contentArea);
    m_actionBar = new HomeActionBar(this);
    // Connected before the first refresh, so the action bar hears of the first library as well. It
    // also receives null while one library is being replaced by the next, and so does not keep a
    // pointer to the old one.
    connect(m_column, &HomeLibraryColumn::libraryChanged, m_actionBar, &HomeActionBar::setLibrary);
    connect(m_actionBar, &HomeActionBar::actionTapped, this, [this](const QString& id) {
        spawn(m_selection->handleTapFloatingActionBtn(id), QStringLiteral("home.tapFloatingActionBtn"));
    });
    auto* frame = new HomeContentFrame(host, m_newButtonSlot, m_recordBar->host(), m_actionBar->slot());
    // The reported room becomes the library's bottomOffset. An unchanged value stops here, so a
    // layout pass that reports the same room does not push new params into the library: with 72
    // stored, another 72 does nothing, while 88 is stored and redraws the content.
    connect(frame, &HomeContentFrame::roomChanged, this, [this](int room) {
        if (room == int(std::lround(m_floatingBtnSpace)))
            return;
        m_floatingBtnSpace = room;
        refreshContent();
    });
    auto* content = new MacDesktopContent(frame);

    layout->addWidget(m_sidebarChrome->buildLayout(myColorTheme().background, m_sidebar, content));
    m_sidebarChrome->buildToggle();

    // A sub page opening or closing does not alter m_nav, so the background, the button slot and
    // the record bar are updated without going through the library.
    connect(&MacDesktopSubPageController::instance(), &MacDesktopSubPageController::changed, this, [this] {
        m_sidebarChrome->layout()->setContentBackground(isMacDesktopRecordPageOpen() ? myColorTheme().neutral9 : myColorTheme().background);
        refreshNewButtonSlot();
        m_recordBar->refresh();
    });
    connect(&Services::get<RecordingServices>(), &RecordingServices::changed, this, [this] {
        refreshNewButtonSlot();
        m_recordBar->refresh();
    });
    // Besides new titles or cards, this is how the page notices that the open notebook was
    // deleted: refreshContent no longer finds its id in the list.
    connect(&Services::get<NotebookServices>(), &NotebookServices::changed, this, &HomePage::refresh);
    connect(&Services::get<SourceServices>(), &SourceServices::changed, this, &HomePage::refresh);
    if (SettingsProvider* settings = SettingsProvider::find())
        connect(settings, &SettingsProvider::changed, this, &HomePage::refresh);
    refresh();
}

// Called for the first build and again by applyLook. The callbacks capture the page and read its
// members when they run, so a replacement sidebar works on the same state; the caller puts the
// result into the layout and into m_sidebar.
MacHomeSidebar* HomePage::buildSidebar()
{
    auto* sidebar = new MacHomeSidebar({ .onSearchSubmitted = [this](const QString& text) { m_search->submit(text); },
        .onSearchChanged = [this](const QString& text) { m_search->change(text); },
        .onTapChat = [this] { handleRag(); },
        .onTapAllNotebooks = [this] { handleTapAllNotebooks(); },
        .onFolderChanged = [this](std::optional<FolderModel> folder) { handleFolderChanged(std::move(folder)); },
        .onTapSettings = [this] { handleTapSetting(); } });
    sidebar->searchField()->installEventFilter(this);
    return sidebar;
}

void HomePage::applyLook()
{
    // The views resolved their looks and texts when built: the ones of the page itself are built
    // again in the theme and language now in force, keeping what the user typed, chose and where
    // the sidebar stands.
    const QString search = m_sidebar->searchField()->text();
    // Read before the old sidebar is replaced, since the focus goes with the old field and has to
    // be given to the new one by hand.
    const bool searchFocused = m_sidebar->searchField()->hasFocus();
    MacHomeSidebar* sidebar = buildSidebar();
    {
        // Copying the text over is not typing: with signals on, the change could be taken for a
        // new search.
        QSignalBlocker quiet(sidebar->searchField());
        sidebar->searchField()->setText(search);
    }
    m_sidebarChrome->layout()->setSidebar(sidebar);
    // Set before the focus is restored, because eventFilter compares the field that gains focus
    // with the one of m_sidebar.
    m_sidebar = sidebar;
    if (searchFocused)
        m_sidebar->searchField()->setFocus();
    m_sidebarChrome->layout()->setContentBackground(isMacDesktopRecordPageOpen() ? myColorTheme().neutral9 : myColorTheme().background);

    m_sidebarChrome->rebuildToggle();

    m_floatingBtn->rebuild();
    m_actionBar->rebuild();
    // The library is built anew; an open notebook keeps its page.
    m_column->rebuildLibrary();
    // rebuildLibrary emptied the column's stored key, and a key made in refreshContent contains at
    // least a "|", so the two cannot match and the library is built again. While a notebook is
    // open, refreshContent returns before reaching the library, and the rebuild takes place once
    // the notebook is left.
    refresh();
}

// Brings the whole page in line with m_nav, the selection and the load state. It changes none of
// them directly, so handlers set all their fields first and call it last; a call in between would
// draw a half-changed state.
void HomePage::refresh()
{
    const HomeViewState state = viewState();
    m_sidebar->setSelection(m_nav.folder, state.allNotebooksSelected(), m_nav.section == MacHomeSection::chat);
    // Edit mode wins over the chat section: cards can be selected only in the library, so the
    // column shows even if the section still says chat.
    const bool chat = !isEditMode() && m_nav.section == MacHomeSection::chat;
    if (chat && !m_rag) {
        // Built once and kept, so the conversation survives a visit to the library.
        ChatServices::RagPageParams params;
        params.onShowAllNotebooks = [this] { handleTapAllNotebooks(); };
        m_rag = Services::get<ChatServices>().buildRagPage(params, nullptr);
        // Keeps a name the service gave the page and fills in one only when it is empty.
        m_rag->setObjectName(m_rag->objectName().isEmpty() ? QStringLiteral("mac_embedded_rag") : m_rag->objectName());
        // Escape and the mouse's Back button leave the assistant for the library, as they leave a
        // notebook; the conversation stays for the next visit. Queued: the keys' filter runs now.
        QPointer<HomePage> self(this);
        new PageLeaveKeys(
            m_rag, [] { return !MacDesktopSubPageController::instance().hasSubPage(); },
            [self] {
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        // Checked again because the call was queued: by now the page may be gone,
                        // or the user may have moved to another section, and going to the library
                        // would then undo that move.
                        if (self && self->m_nav.section == MacHomeSection::chat)
                            self->handleTapAllNotebooks();
                    },
                    Qt::QueuedConnection);
            });
        m_contentStack->addWidget(m_rag);
    }
    m_contentStack->setCurrentWidget(chat ? m_rag : m_column->host());
    // Runs while the assistant shows as well, so the hidden column follows notebook changes and is
    // up to date when the stack turns back to it.
    refreshContent();
    refreshNewButtonSlot();
}

// Settles on one of three outcomes: the open notebook's page, nothing at all before the first load
// has begun, or the library. Edit mode skips the first, so an open notebook gives way to the
// cards.
void HomePage::refreshContent()
{
    NotebookServices& notebooks = Services::get<NotebookServices>();
    std::optional<NotebookModel> embedded;
    if (m_nav.notebookId) {
        const QList<NotebookModel> all = notebooks.list();
        // A notebook without an id cannot match, since m_nav.notebookId holds a value here. That
        // is what lets the key below read the id of the match without a check.
        for (const NotebookModel& notebook : all)
            if (notebook.id == m_nav.notebookId) {
                embedded = notebook;
                break;
            }
    }
    if (m_nav.notebookId && !embedded) {
        // The notebook is gone: the library comes back after this frame.
        WUiClock::instance().singleShot(0, this, [this] {
            // This pass already goes on without the notebook, as embedded is empty; the delayed
            // step brings m_nav and the sidebar's selection into line.
            m_nav.clearNotebook();
            refresh();
        });
    }
    if (embedded && !isEditMode()) {
        // The key names what the page was opened with: notebook 12 newly created from source 7
        // gives "12_true_7", and opened from its card "12_false_". While it stays the same, a
        // refresh caused by a service leaves the page standing, with whatever the user is doing in
        // it.
        const QString key = QString::number(*embedded->id) + QLatin1Char('_') + (m_nav.isCreate ? QStringLiteral("true") : QStringLiteral("false"))
            + QLatin1Char('_') + (m_nav.source && m_nav.source->id ? QString::number(*m_nav.source->id) : QString());
        if (m_column->showsDetails(key))
            return;
        // showDetails calls the builder before it returns, which is why the builder may refer to
        // the local embedded notebook. Kept for later, it would read a variable that no longer
        // exists.
        m_column->showDetails(
            [this, &notebooks, &embedded] {
                NotebookServices::DetailsPageParams params;
                params.notebook = *embedded;
                params.isCreate = m_nav.isCreate;
                params.source = m_nav.source;
                params.note = m_nav.note;
                // May be called from inside the page being closed: the refresh ends in
                // closeDetails, which hides the page and leaves its deletion to the event loop.
                params.onClose = [this] {
                    m_nav.clearNotebook();
                    refresh();
                };
                return notebooks.buildDetailsPage(params, nullptr);
            },
            key);
        return;
    }

    // Before the first load has started there is nothing to show yet: the library is built
    // once, in its loaded state, rather than as a loading view the load replaces at once.
    if (loadStat() == WStat::unset)
        return;
    // Comes before showLibrary so the column is visible again when it is filled. With no notebook
    // open it does little more than show a column that is already there.
    m_column->leaveDetails();
    const HomeViewState state = viewState();
    HPContent::Params params;
    params.bottomOffset = m_floatingBtnSpace;
    // While start-up still reads a large library, the notebooks read so far: the first ones, all
    // the library shows at first; the rest joins below them once read.
    params.notebooks = homeGetList(notebooks.listSoFar(), m_nav.searchText, m_nav.tags, m_nav.folder, notebooks,
        Services::get<SourceServices>());
    params.loadStat = loadStat();
    params.scrollController = m_scrollController;
    params.folder = m_nav.folder;
    params.selectionMode = m_selection->cardsInSelectionLook();
    params.selectedIds = m_selection->selectedIds();
    params.editModeAnimation = m_selection->editModeController();
    // Takes the text standing in the field, while the list above is filtered by the applied
    // m_nav.searchText; the two differ between typing and submitting.
    params.searchText = m_sidebar->searchField()->text();
    params.onTapNotebook = [this](const NotebookModel& notebook) { handleTapNotebook(notebook); };
    // An action not named here does nothing. "select" goes to m_selection, the others to the
    // notebook service.
    params.onAction = [this](const QString& action, const NotebookModel& notebook) {
        NotebookServices& services = Services::get<NotebookServices>();
        if (action == QLatin1String("toggle"))
            spawn(services.handleTogglePin(this, notebook), QStringLiteral("home.togglePin"));
        else if (action == QLatin1String("edit"))
            spawn(services.handleRename(this, notebook), QStringLiteral("home.rename"));
        else if (action == QLatin1String("delete"))
            spawn(services.handleDelete(this, notebook), QStringLiteral("home.delete"));
        else if (action == QLatin1String("folder"))
            spawn(services.handleMoveToFolder(this, notebook), QStringLiteral("home.moveToFolder"));
        else if (action == QLatin1String("select"))
            m_selection->handleEnterSelectedMode(notebook);
    };
    params.onCancelSelection = [this](const NotebookModel& notebook) { m_selection->handleCancelSelected(notebook); };
    // Runs the start-up load again; its changes of load state come back through loadStatChanged.
    // If the page is gone, the task ends without loading.
    params.onRefresh = [self = QPointer<HomePage>(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_startup->init();
    };
    params.onGoBack = [this] { handleGoBack(); };

    // The bar and the folder shown decide the column; within it the library shows each new state
    // in place, keeping its scroll position and the cards that did not change.
    // Selection mode changes only the bar: the cards stay to slide their check boxes out.
    const QString key = (state.showNotebooksListTopBar() ? QStringLiteral("bar") : QString()) + QLatin1Char('|')
        + QString::number(m_nav.folder ? m_nav.folder->fid.value_or(-1) : -2);
    std::optional<MacAllNotebooksTopBar::Params> bar;
    if (state.showNotebooksListTopBar()) {
        // showLibrary keeps the bar it has, callbacks included, unless the selection mode or the
        // title changes. The callbacks therefore capture the page alone and look up its state when
        // tapped.
        bar.emplace();
        bar->onTapTimeline = [this] { handleTapTimeline(); };
        bar->onEnterSelectMode = [this] { m_selection->handleMacEnterSelectMode(); };
        // Without a folder the bar gets neither a way back nor a title of its own.
        if (m_nav.folder) {
            bar->onBack = [this] { handleFolderChanged(std::nullopt); };
            bar->title = FolderModelExtension::displayTitle(*m_nav.folder);
        }
        bar->selectionMode = isEditMode();
    }
    // Under the key last shown, the params go into the existing library; a different key builds
    // the column again. With the bar, no folder gives "bar|-2", folder 5 "bar|5" and a folder
    // without an id "bar|-1", so "no folder" and "folder without id" stay apart.
    m_column->showLibrary(std::move(params), key, bar);
}

// Kept apart from refreshContent so that a change in recording or sub pages can update these two
// without touching the cards.
void HomePage::refreshNewButtonSlot()
{
    m_newButtonSlot->setVisible(newButtonPresent());
    m_actionBar->setShown(isEditMode());
}

bool HomePage::eventFilter(QObject* watched, QEvent* event)
{
    // Going to the search field ends selection mode. The event is passed on afterwards, so the
    // field still takes the focus as usual.
    if (event->type() == QEvent::FocusIn && watched == m_sidebar->searchField())
        m_selection->leave();
    return QWidget::eventFilter(watched, event);
}

void HomePage::leaveSubPageThen(std::function<void()> then)
{
    // The page on top may hold unsaved work: the sidebar goes elsewhere only once it agrees.
    MacDesktopSubPageController::instance().leave(std::nullopt, [self = QPointer<HomePage>(this), then = std::move(then)] {
        // The answer may come after the page is gone. The callers' steps capture a plain pointer
        // to the page, so this check is what keeps them from running on a deleted one. If the sub
        // page refuses, the step is not run and m_nav keeps its values.
        if (self)
            then();
    });
}

void HomePage::applySearch(const QString& text)
{
    // Clearing the search just lifts the filter where the user stands: the section, an open
    // notebook and a sub page stay. A real text has to show its results, so it leaves the sub
    // page, closes the notebook and turns to the library, with the folder and tags still in force.
    if (text.isEmpty()) {
        m_nav.searchText = text;
        refresh();
        return;
    }
    leaveSubPageThen([this, text] {
        m_nav.section = MacHomeSection::notebooks;
        m_nav.clearNotebook();
        m_nav.searchText = text;
        refresh();
    });
}

void HomePage::handleTapAllNotebooks()
{
    leaveSubPageThen([this] { showAllNotebooks(); });
}

void HomePage::showAllNotebooks()
{
    // Comes before the reset: a search applied afterwards would run applySearch and set
    // m_nav.searchText again.
    m_search->cancel();
    {
        QSignalBlocker quiet(m_sidebar->searchField());
        m_sidebar->searchField()->clear();
    }
    m_nav.section = MacHomeSection::notebooks;
    m_nav.folder.reset();
    m_nav.tags.clear();
    m_nav.searchText.clear();
    m_nav.clearNotebook();
    refresh();
}

// An empty folder means the library outside any folder. The tags and the search text are kept, so
// they apply in the newly chosen folder too.
void HomePage::handleFolderChanged(std::optional<FolderModel> folder)
{
    leaveSubPageThen([this, folder = std::move(folder)] {
        m_nav.section = MacHomeSection::notebooks;
        m_nav.folder = folder;
        m_nav.clearNotebook();
        refresh();
    });
}

void HomePage::handleRag()
{
    leaveSubPageThen([this] { showAssistant(); });
}

// Clears the library's filters as well, so the column behind the assistant is the unfiltered
// library and leaving the assistant does not land in an old search or folder.
void HomePage::showAssistant()
{
    m_search->cancel();
    m_nav.section = MacHomeSection::chat;
    m_nav.clearNotebook();
    m_nav.folder.reset();
    m_nav.tags.clear();
    m_nav.searchText.clear();
    {
        QSignalBlocker quiet(m_sidebar->searchField());
        m_sidebar->searchField()->clear();
    }
    refresh();
}

void HomePage::handleGoBack()
{
    {
        QSignalBlocker quiet(m_sidebar->searchField());
        m_sidebar->searchField()->clear();
    }
    m_nav.folder.reset();
    m_nav.tags.clear();
    m_nav.clearNotebook();
    // No refresh is called here: the redraw comes from applySearch when m_search reports the empty
    // text. The folder, tags and notebook are reset first, so that one redraw already sees them
    // gone.
    m_search->submit(QString());
}

void HomePage::handleTapSetting()
{
    spawn(Services::get<AccountServices>().showMacSettingsDialog(this), QStringLiteral("home.settings"));
}

void HomePage::handleTapTimeline()
{
    // Not waited for: the timeline opens whether or not the tracking request succeeds.
    spawn(ZubTrackApis::instance().create(nlohmann::ordered_json { { "type", "timeline" }, { "payload", "open" } }),
        QStringLiteral("home.trackTimeline"));
    QWidget* page = Services::get<NotebookServices>().buildTimelinePage(nullptr);
    spawn(
        [context = QPointer<HomePage>(this), page]() -> QCoro::Task<void> {
            co_await showMacDesktopSubPage(context.data(), page, QStringLiteral("timeline"));
        },
        QStringLiteral("home.timeline"));
}

void HomePage::handleTapNotebook(const NotebookModel& notebook)
{
    if (isEditMode()) {
        m_selection->handleTapNotebook(notebook);
        return;
    }
    m_nav.section = MacHomeSection::notebooks;
    // A second tap on the open notebook closes it: with 12 open, tapping 12 returns to the
    // library, while tapping 15 opens 15 in its place.
    if (m_nav.notebookId && m_nav.notebookId == notebook.id) {
        m_nav.clearNotebook();
    } else {
        // Drops the note, source and create flag of the previous notebook before the new id is
        // set; left in place, they would enter the next page's key and params.
        m_nav.clearNotebook();
        m_nav.notebookId = notebook.id;
    }
    refresh();
}

// Replaces all four notebook fields at once, so nothing of an earlier notebook remains; the
// folder, tags and search stay for the return to the library. The id must already be in the
// notebook service's list, or refreshContent takes the notebook for deleted and clears it again.
void HomePage::showEmbedded(
    std::optional<qint64> notebookId, std::optional<NoteModel> note, bool isCreate, std::optional<SourceModel> source)
{
    m_nav.section = MacHomeSection::notebooks;
    m_nav.notebookId = notebookId;
    m_nav.note = std::move(note);
    m_nav.isCreate = isCreate;
    m_nav.source = std::move(source);
    refresh();
}
