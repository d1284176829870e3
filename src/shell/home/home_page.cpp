#include "shell/home/home_page.h"

#include "data/extensions/folder_model_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_string_utils.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_creation.h"
#include "shell/home/home_selection.h"
#include "shell/home/home_startup.h"
#include "shell/home/home_timings.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/layout/mac_titlebar_sidebar_toggle.h"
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

namespace {

constexpr int kActionBarSwitchMs = 200;

// Content area of the home page: the sub-page host, with the New-button slot kept at the bottom
// centre over it and the mini recording bar docked across its bottom edge over both. It reports
// the room the floating controls take at the bottom (`onRoom`), which the library keeps
// out of its viewport: nothing then lies over the scrolled cards, and a scroll moves their pixels.
class HomeContentFrame : public QWidget {
public:
    HomeContentFrame(QWidget* host, QWidget* slot, QWidget* bar, QWidget* actions, std::function<void(int)> onRoom)
        : m_host(host)
        , m_slot(slot)
        , m_bar(bar)
        , m_actions(actions)
        , m_onRoom(std::move(onRoom))
    {
        host->setParent(this);
        slot->setParent(this);
        bar->setParent(this);
        actions->setParent(this);
        // The slot and the bars size themselves to what they hold.
        slot->installEventFilter(this);
        bar->installEventFilter(this);
        actions->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        m_host->setGeometry(rect());
        const QSize size = m_slot->sizeHint().expandedTo(QSize(1, 1));
        m_slot->setGeometry((width() - size.width()) / 2, height() - size.height() - int(std::lround(WScreenUtil::instance().h(24))),
            size.width(), size.height());
        m_slot->raise();
        const QSize actions = m_actions->sizeHint().expandedTo(QSize(1, 1));
        m_actions->setGeometry((width() - actions.width()) / 2,
            height() - actions.height() - int(std::lround(WScreenUtil::instance().h(6))), actions.width(), actions.height());
        m_actions->raise();
        const int barHeight = m_bar->sizeHint().height();
        m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
        m_bar->raise();
        // The New button's place counts whether or not it shows: the library's viewport keeps its
        // size, and its place, while the button comes and goes (a notebook opened, a folder).
        int room = height() - m_slot->y();
        for (const QWidget* control : { m_actions, m_bar }) {
            if (!control->isHidden())
                room = std::max(room, height() - control->y());
        }
        if (room != m_room) {
            m_room = room;
            if (m_onRoom)
                m_onRoom(room);
        }
    }

    QWidget* m_host;
    QWidget* m_slot;
    QWidget* m_bar;
    QWidget* m_actions;
    std::function<void(int)> m_onRoom;
    int m_room = 0;
};

} // namespace

HomePage::HomePage(bool isNewUser, QWidget* parent)
    : QWidget(parent)
    , m_subscriberId(WStringUtils::randomString())
    , m_isNewUser(isNewUser)
{
    setObjectName(QStringLiteral("HomePage"));
    m_sidebarVisible = WStorageUtils::getBool(QStringLiteral("mac_sidebar_visible")).value_or(true);
    if (const std::optional<qint64> width = WStorageUtils::getInt(QStringLiteral("mac_sidebar_width")))
        m_sidebarWidth = double(*width);
    m_scrollController = new WScrollController(this);
    m_startup = new HomeStartup(m_isNewUser, m_subscriberId,
        { .askMigration = [this] { return askMigration(); },
            .afterFirstFrame
            = [this](std::function<void()> work) { FirstShow::instance().afterFirstFrame(this, std::move(work)); },
            .checkUpdate = [this] { spawn(MacUpdateUtils::checkOnLaunch(this), QStringLiteral("home.checkUpdate")); } },
        this);
    connect(m_startup, &HomeStartup::loadStatChanged, this, &HomePage::refresh);
    // The window first shows the library as loaded (or failed), never the loading view before it.
    FirstShow::instance().hold(this);
    connect(m_startup, &HomeStartup::loadStatChanged, this, [this] {
        if (loadStat() == WStat::success || loadStat() == WStat::error)
            FirstShow::instance().release(this);
    });
    m_creation = new HomeCreation(this, m_subscriberId,
        HomeCreation::Hooks {
            .clearSearch =
                [this] {
                    if (!m_sidebar->searchField()->text().isEmpty() || !m_searchText.isEmpty()) {
                        {
                            QSignalBlocker quiet(m_sidebar->searchField());
                            m_sidebar->searchField()->clear();
                        }
                        handleSubmit(QString());
                    }
                },
            .clearFilters =
                [this] {
                    m_selectedTags.clear();
                    m_selectedFolder.reset();
                    refresh();
                },
            .openCreated
            = [this](const NotebookModel& notebook,
                  const std::optional<SourceModel>& source) { showEmbedded(notebook.id, std::nullopt, true, source); },
            .setRecordBarShown = [this](bool shown) { setRecordBarShown(shown); },
        });
    m_selection = new HomeSelection(this, [this] { clearMacNotebookSelection(); });
    connect(m_selection, &HomeSelection::changed, this, &HomePage::refresh);
    buildView();
    wFollowLookChanges(this, &HomePage::applyLook);
    startOnceBuilt();
}

HomePage::~HomePage()
{
    m_searchDebounce.cancel();
    removeEvents();
}

HomeViewState HomePage::viewState() const
{
    HomeViewState state;
    state.section = m_section;
    state.selectedNotebookId = m_selectedNotebookId;
    state.selectedTags = m_selectedTags;
    state.searchText = m_searchText;
    state.hasFolder = m_selectedFolder.has_value();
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

bool HomePage::newButtonPresent() const { return viewState().newButtonPresent(); }

QList<NotebookModel> HomePage::getList(
    const QList<NotebookModel>& list, const QString& search, const QStringList& tags, const std::optional<FolderModel>& folder)
{
    return homeGetList(list, search, tags, folder, Services::get<NotebookServices>(), Services::get<SourceServices>());
}

QStringList HomePage::getTagList()
{
    const SettingsProvider* settings = SettingsProvider::find();
    return homeGetTagList(settings ? settings->settings() : std::nullopt, Services::get<NotebookServices>().list());
}

void HomePage::buildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_sidebar = buildSidebar();

    m_contentArea = new QWidget;
    m_contentStack = new QStackedLayout(m_contentArea);
    m_libraryHost = new QWidget;
    m_libraryLayout = new QVBoxLayout(m_libraryHost);
    m_libraryLayout->setContentsMargins(0, 0, 0, 0);
    m_libraryLayout->setSpacing(0);
    m_libraryColumn = new QWidget;
    m_libraryColumn->setObjectName(QStringLiteral("LibraryColumn"));
    m_columnLayout = new QVBoxLayout(m_libraryColumn);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_libraryLayout->addWidget(m_libraryColumn);
    m_contentStack->addWidget(m_libraryHost);

    m_newButtonSlot = new QWidget;
    m_newButtonSlot->setObjectName(QStringLiteral("NewButtonSlot"));
    auto* slotLayout = new QVBoxLayout(m_newButtonSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_floatingBtn = new FloatingBtn([this](const QString& id) {
        spawn(m_creation->handleTapFloatingBtn(id), QStringLiteral("home.tapFloatingBtn"));
    });
    slotLayout->addWidget(m_floatingBtn);
    m_recordBarHost = new QWidget;
    m_recordBarHost->setObjectName(QStringLiteral("RecordBarHost"));
    auto* barLayout = new QVBoxLayout(m_recordBarHost);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_recordBarHost->hide();
    auto* host = new MacDesktopSubPageHost(m_contentArea);
    m_actionBarSlot = new WAnimationSwitcher(nullptr, kActionBarSwitchMs, QStringLiteral("false"));
    m_actionBarSlot->setObjectName(QStringLiteral("ActionBarSlot"));
    // Hidden while it holds nothing, so that it lies over nothing.
    m_actionBarSlot->hide();
    auto* content = new MacDesktopContent(
        new HomeContentFrame(host, m_newButtonSlot, m_recordBarHost, m_actionBarSlot, [this](int room) {
            if (room == int(std::lround(m_floatingBtnSpace)))
                return;
            m_floatingBtnSpace = room;
            refreshContent();
        }));

    m_layout = new MacResizableSidebarLayout({ .sidebarVisible = m_sidebarVisible,
        .sidebarWidth = m_sidebarWidth,
        .onSidebarWidthChanged = [this](double width) { setMacSidebarWidth(width); },
        .contentBackground = myColorTheme().background,
        .sidebar = m_sidebar,
        .content = content });
    layout->addWidget(m_layout);
    m_toggle = new MacTitlebarSidebarToggle(m_sidebarVisible, [this] { toggleMacSidebar(); }, this);
    m_toggle->raise();

    connect(&MacDesktopSubPageController::instance(), &MacDesktopSubPageController::changed, this, [this] {
        m_layout->setContentBackground(isMacDesktopRecordPageOpen() ? myColorTheme().neutral9 : myColorTheme().background);
        refreshNewButtonSlot();
        refreshRecordBar();
    });
    connect(&Services::get<RecordingServices>(), &RecordingServices::changed, this, [this] {
        refreshNewButtonSlot();
        refreshRecordBar();
    });
    connect(&Services::get<NotebookServices>(), &NotebookServices::changed, this, &HomePage::refresh);
    connect(&Services::get<SourceServices>(), &SourceServices::changed, this, &HomePage::refresh);
    if (SettingsProvider* settings = SettingsProvider::find())
        connect(settings, &SettingsProvider::changed, this, &HomePage::refresh);
    refresh();
}

MacHomeSidebar* HomePage::buildSidebar()
{
    auto* sidebar = new MacHomeSidebar({ .onSearchSubmitted = [this](const QString& text) { handleSubmit(text); },
        .onSearchChanged = [this](const QString& text) { handleChanged(text); },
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
    const bool searchFocused = m_sidebar->searchField()->hasFocus();
    MacHomeSidebar* sidebar = buildSidebar();
    {
        QSignalBlocker quiet(sidebar->searchField());
        sidebar->searchField()->setText(search);
    }
    m_layout->setSidebar(sidebar);
    m_sidebar = sidebar;
    if (searchFocused)
        m_sidebar->searchField()->setFocus();
    m_layout->setContentBackground(isMacDesktopRecordPageOpen() ? myColorTheme().neutral9 : myColorTheme().background);

    auto* toggle = new MacTitlebarSidebarToggle(m_sidebarVisible, [this] { toggleMacSidebar(); }, this);
    m_toggle->hide();
    m_toggle->deleteLater();
    m_toggle = toggle;
    m_toggle->show();
    m_toggle->raise();

    m_floatingBtn->rebuild();
    if (m_actionBarShown) {
        m_actionBarShown = false;
        refreshActionBar();
    }
    // The library is built anew; an open notebook keeps its page.
    if (m_library)
        m_libraryKey.clear();
    refresh();
}

void HomePage::refresh()
{
    const HomeViewState state = viewState();
    m_sidebar->setSelection(m_selectedFolder, state.allNotebooksSelected(), m_section == MacHomeSection::chat);
    const bool chat = !isEditMode() && m_section == MacHomeSection::chat;
    if (chat && !m_rag) {
        // Built once and kept, so the conversation survives a visit to the library.
        ChatServices::RagPageParams params;
        params.onShowAllNotebooks = [this] { handleTapAllNotebooks(); };
        m_rag = Services::get<ChatServices>().buildRagPage(params, nullptr);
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
                        if (self && self->m_section == MacHomeSection::chat)
                            self->handleTapAllNotebooks();
                    },
                    Qt::QueuedConnection);
            });
        m_contentStack->addWidget(m_rag);
    }
    m_contentStack->setCurrentWidget(chat ? m_rag : m_libraryHost);
    refreshContent();
    refreshNewButtonSlot();
}

void HomePage::refreshContent()
{
    NotebookServices& notebooks = Services::get<NotebookServices>();
    std::optional<NotebookModel> embedded;
    if (m_selectedNotebookId) {
        const QList<NotebookModel> all = notebooks.list();
        for (const NotebookModel& notebook : all)
            if (notebook.id == m_selectedNotebookId) {
                embedded = notebook;
                break;
            }
    }
    if (m_selectedNotebookId && !embedded) {
        // The notebook is gone: the library comes back after this frame.
        WUiClock::instance().singleShot(0, this, [this] {
            clearMacNotebookSelection();
            refresh();
        });
    }
    if (embedded && !isEditMode()) {
        const QString key = QString::number(*embedded->id) + QLatin1Char('_') + (m_selectedIsCreate ? QStringLiteral("true") : QStringLiteral("false"))
            + QLatin1Char('_') + (m_selectedSource && m_selectedSource->id ? QString::number(*m_selectedSource->id) : QString());
        if (m_details && key == m_detailsKey)
            return;
        closeDetails();
        // Only a stop the keyboard alone reaches (a card) takes the focus back: a view a mouse
        // click focused on its way to the card keeps no claim to it.
        QWidget* focused = QApplication::focusWidget();
        const bool keyboardStop = focused && !(focused->focusPolicy() & Qt::ClickFocus);
        m_focusBeforeDetails = keyboardStop && m_libraryColumn->isAncestorOf(focused) ? focused : nullptr;
        // The library stays as it is, hidden: leaving the notebook shows it again where it was left.
        m_libraryColumn->hide();
        NotebookServices::DetailsPageParams params;
        params.notebook = *embedded;
        params.isCreate = m_selectedIsCreate;
        params.source = m_selectedSource;
        params.note = m_selectedNote;
        params.onClose = [this] {
            clearMacNotebookSelection();
            refresh();
        };
        m_details = notebooks.buildDetailsPage(params, nullptr);
        m_detailsKey = key;
        // Escape and the mouse's Back button leave the notebook as its back control does, unless a
        // sub page lies over it. Queued: leaving deletes the page that holds the key filter.
        QPointer<HomePage> self(this);
        new PageLeaveKeys(
            m_details, [] { return !MacDesktopSubPageController::instance().hasSubPage(); },
            [self] {
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (!self)
                            return;
                        self->clearMacNotebookSelection();
                        self->refresh();
                    },
                    Qt::QueuedConnection);
            });
        m_libraryLayout->addWidget(m_details);
        return;
    }

    // Before the first load has started there is nothing to show yet: the library is built
    // once, in its loaded state, rather than as a loading view the load replaces at once.
    if (loadStat() == WStat::unset)
        return;
    const bool leavingNotebook = m_details != nullptr;
    closeDetails();
    m_libraryColumn->show();
    if (leavingNotebook && m_focusBeforeDetails && m_focusBeforeDetails->isVisible())
        m_focusBeforeDetails->setFocus(Qt::OtherFocusReason);
    m_focusBeforeDetails = nullptr;
    const HomeViewState state = viewState();
    HPContent::Params params;
    params.bottomOffset = m_floatingBtnSpace;
    // While start-up still reads a large library, the notebooks read so far: the first ones, all
    // the library shows at first; the rest joins below them once read.
    params.notebooks = getList(notebooks.listSoFar(), m_searchText, m_selectedTags, m_selectedFolder);
    params.loadStat = loadStat();
    params.scrollController = m_scrollController;
    params.folder = m_selectedFolder;
    params.selectionMode = m_selection->cardsInSelectionLook();
    params.selectedIds = m_selection->selectedIds();
    params.editModeAnimation = m_selection->editModeController();
    params.searchText = m_sidebar->searchField()->text();
    params.onTapNotebook = [this](const NotebookModel& notebook) { handleTapNotebook(notebook); };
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
    params.onRefresh = [self = QPointer<HomePage>(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_startup->init();
    };
    params.onGoBack = [this] { handleGoBack(); };

    // The bar and the folder shown decide the column; within it the library shows each new state
    // in place, keeping its scroll position and the cards that did not change.
    // Selection mode changes only the bar: the cards stay to slide their check boxes out.
    const QString key = (state.showNotebooksListTopBar() ? QStringLiteral("bar") : QString()) + QLatin1Char('|')
        + QString::number(m_selectedFolder ? m_selectedFolder->fid.value_or(-1) : -2);
    if (m_library && key == m_libraryKey) {
        const QString folderTitle
            = m_selectedFolder ? FolderModelExtension::displayTitle(*m_selectedFolder) : QString();
        // A renamed folder renames its heading too.
        if (m_topBar && (m_topBarSelectionMode != isEditMode() || m_topBar->params().title != folderTitle)) {
            MacAllNotebooksTopBar* bar = buildTopBar();
            delete m_columnLayout->replaceWidget(m_topBar, bar);
            m_topBar->hide();
            m_topBar->deleteLater();
            m_topBar = bar;
        }
        m_library->setParams(std::move(params));
        return;
    }
    m_libraryKey = key;
    clearLibrary();
    if (state.showNotebooksListTopBar()) {
        m_topBar = buildTopBar();
        m_columnLayout->addWidget(m_topBar);
    }
    m_columnLayout->addSpacing(int(std::lround(WScreenUtil::instance().h(4))));
    m_library = new HPContent(std::move(params), m_libraryColumn);
    m_columnLayout->addWidget(m_library, 1);
}

MacAllNotebooksTopBar* HomePage::buildTopBar()
{
    MacAllNotebooksTopBar::Params bar;
    bar.onTapTimeline = [this] { handleTapTimeline(); };
    bar.onEnterSelectMode = [this] { handleMacEnterSelectMode(); };
    if (m_selectedFolder) {
        bar.onBack = [this] { handleFolderChanged(std::nullopt); };
        bar.title = FolderModelExtension::displayTitle(*m_selectedFolder);
    }
    bar.selectionMode = isEditMode();
    m_topBarSelectionMode = bar.selectionMode;
    auto* topBar = new MacAllNotebooksTopBar(bar);
    topBar->setFixedHeight(int(std::lround(MacDesktopContent::navHeight())));
    return topBar;
}

void HomePage::clearLibrary()
{
    m_library = nullptr;
    m_topBar = nullptr;
    // Hidden at once: a frame painted before their deletion shows only the new content.
    WLayoutItems::clear(m_columnLayout, { .hide = true });
}

void HomePage::closeDetails()
{
    m_detailsKey.clear();
    if (!m_details)
        return;
    QWidget* details = m_details;
    m_details = nullptr;
    m_libraryLayout->removeWidget(details);
    // Hidden at once, as the library's views are; deleted later: its own handler may be closing it.
    details->hide();
    details->deleteLater();
}

void HomePage::refreshNewButtonSlot()
{
    m_newButtonSlot->setVisible(newButtonPresent());
    refreshActionBar();
}

void HomePage::refreshActionBar()
{
    const bool shown = isEditMode();
    if (shown == m_actionBarShown)
        return;
    m_actionBarShown = shown;
    QWidget* bar = nullptr;
    const QWidget* focused = QApplication::focusWidget();
    const bool barHadFocus = focused && m_actionBarSlot->isAncestorOf(focused);
    if (shown) {
        bar = new FloatingActionBtn([this](const QString& id) {
            spawn(m_selection->handleTapFloatingActionBtn(id), QStringLiteral("home.tapFloatingActionBtn"));
        });
        m_entryBeforeActionBar = -1;
        connect(qApp, &QApplication::focusChanged, bar, [this, bar](QWidget* old, QWidget* now) {
            if (m_library && m_library->grid() && now && bar->isAncestorOf(now))
                if (const int entry = m_library->grid()->indexOf(old); entry >= 0)
                    m_entryBeforeActionBar = entry;
        });
        m_actionBarSlot->show();
    } else {
        // Once the bar has gone out, the empty slot hides.
        QPointer<HomePage> self(this);
        WUiClock::instance().singleShot(kActionBarSwitchMs, m_actionBarSlot, [self] {
            if (self && !self->m_actionBarShown)
                self->m_actionBarSlot->hide();
        });
    }
    m_actionBarSlot->setChild(bar, shown ? QStringLiteral("true") : QStringLiteral("false"));
    // The bar going out with the keyboard's focus hands it back to the library, not on round the
    // window to the title bar.
    if (!shown && barHadFocus && m_library && m_library->grid())
        m_library->grid()->focusItem(std::max(0, m_entryBeforeActionBar));
}

bool HomePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == m_sidebar->searchField())
        m_selection->leave();
    return QWidget::eventFilter(watched, event);
}

void HomePage::handleMacEnterSelectMode() { m_selection->handleMacEnterSelectMode(); }

void HomePage::clearMacNotebookSelection()
{
    m_selectedNotebookId.reset();
    m_selectedNote.reset();
    m_selectedIsCreate = false;
    m_selectedSource.reset();
}

void HomePage::leaveSubPageThen(std::function<void()> then)
{
    // The page on top may hold unsaved work: the sidebar goes elsewhere only once it agrees.
    MacDesktopSubPageController::instance().leave(std::nullopt, [self = QPointer<HomePage>(this), then = std::move(then)] {
        if (self)
            then();
    });
}

void HomePage::handleChanged(const QString& text)
{
    m_searchDebounce.cancel();
    m_searchDebounce = WUiClock::instance().singleShot(
        HomeTimings::current().searchDebounceMs, this, [this, text] { applySearch(text); });
}

void HomePage::handleSubmit(const QString& text)
{
    m_searchDebounce.cancel();
    applySearch(text);
}

void HomePage::applySearch(const QString& text)
{
    if (text.isEmpty()) {
        m_searchText = text;
        refresh();
        return;
    }
    leaveSubPageThen([this, text] {
        m_section = MacHomeSection::notebooks;
        clearMacNotebookSelection();
        m_searchText = text;
        refresh();
    });
}

void HomePage::handleTapAllNotebooks()
{
    leaveSubPageThen([this] { showAllNotebooks(); });
}

void HomePage::showAllNotebooks()
{
    m_searchDebounce.cancel();
    {
        QSignalBlocker quiet(m_sidebar->searchField());
        m_sidebar->searchField()->clear();
    }
    m_section = MacHomeSection::notebooks;
    m_selectedFolder.reset();
    m_selectedTags.clear();
    m_searchText.clear();
    clearMacNotebookSelection();
    refresh();
}

void HomePage::handleFolderChanged(std::optional<FolderModel> folder)
{
    leaveSubPageThen([this, folder = std::move(folder)] {
        m_section = MacHomeSection::notebooks;
        m_selectedFolder = folder;
        clearMacNotebookSelection();
        refresh();
    });
}

void HomePage::handleRag()
{
    leaveSubPageThen([this] { showAssistant(); });
}

void HomePage::showAssistant()
{
    m_searchDebounce.cancel();
    m_section = MacHomeSection::chat;
    clearMacNotebookSelection();
    m_selectedFolder.reset();
    m_selectedTags.clear();
    m_searchText.clear();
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
    m_selectedFolder.reset();
    m_selectedTags.clear();
    clearMacNotebookSelection();
    handleSubmit(QString());
}

void HomePage::handleTapSetting()
{
    spawn(Services::get<AccountServices>().showMacSettingsDialog(this), QStringLiteral("home.settings"));
}

void HomePage::handleTapTimeline()
{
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
    m_section = MacHomeSection::notebooks;
    if (m_selectedNotebookId && m_selectedNotebookId == notebook.id) {
        clearMacNotebookSelection();
    } else {
        clearMacNotebookSelection();
        m_selectedNotebookId = notebook.id;
    }
    refresh();
}

void HomePage::handleTapNotebookNote(const NotebookModel& notebook, const NoteModel& note)
{
    if (isEditMode()) {
        spawn(handleTap(notebook, note, false, false), QStringLiteral("home.handleTap"));
        return;
    }
    m_section = MacHomeSection::notebooks;
    clearMacNotebookSelection();
    m_selectedNotebookId = notebook.id;
    m_selectedNote = note;
    refresh();
}

void HomePage::showEmbedded(
    std::optional<qint64> notebookId, std::optional<NoteModel> note, bool isCreate, std::optional<SourceModel> source)
{
    m_section = MacHomeSection::notebooks;
    m_selectedNotebookId = notebookId;
    m_selectedNote = std::move(note);
    m_selectedIsCreate = isCreate;
    m_selectedSource = std::move(source);
    refresh();
}

QCoro::Task<void> HomePage::handleTap(NotebookModel notebook, std::optional<NoteModel> note, bool isCreate, bool replace)
{
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    const std::optional<SourceModel> recorded = Services::get<SourceServices>().selectedAudioSource();
    if (!recording->isStop() && recorded && recorded->nid == notebook.id)
        co_return;
    QPointer<HomePage> self(this);
    setRecordBarShown(false);
    co_await Services::shared<NotebookServices>()->handleTapNotebook(this, notebook, isCreate, note, replace);
    if (!self)
        co_return;
    co_await WUiClock::instance().delay(HomeTimings::current().recordBarDelayMs);
    if (self)
        self->setRecordBarShown(true);
}

void HomePage::setRecordBarShown(bool shown)
{
    m_showRecordBar = shown;
    refreshRecordBar();
}

void HomePage::refreshRecordBar()
{
    RecordingServices& recording = Services::get<RecordingServices>();
    const bool shown = m_showRecordBar && !recording.isStop();
    if (shown && !m_recordBar) {
        QPointer<HomePage> self(this);
        RecordingServices::RecordSheetBottomParams params;
        params.onTap = [self] {
            if (self)
                self->m_creation->handleTapRecorder();
        };
        params.onPause = [self] {
            if (self)
                spawn(self->m_creation->handleTapRecorderPause(), QStringLiteral("home.recorderPause"));
        };
        params.onResume = [self] {
            if (self)
                spawn(self->m_creation->handleTapRecorderResume(), QStringLiteral("home.recorderResume"));
        };
        params.onDone = [self] {
            if (self)
                spawn(self->m_creation->handleTapRecorderDone(), QStringLiteral("home.recorderDone"));
        };
        m_recordBar = recording.buildRecordSheetBottom(params, m_recordBarHost);
        if (m_recordBar)
            m_recordBarHost->layout()->addWidget(m_recordBar);
    } else if (!shown && m_recordBar) {
        m_recordBar->deleteLater();
        m_recordBar = nullptr;
    }
    m_recordBarHost->setVisible(shown && m_recordBar);
}

void HomePage::toggleMacSidebar() { setMacSidebarVisible(!m_sidebarVisible); }

void HomePage::setMacSidebarVisible(bool visible)
{
    m_sidebarVisible = visible;
    m_layout->setSidebarVisible(visible);
    m_toggle->setSidebarVisible(visible);
    spawn(WStorageUtils::putBool(QStringLiteral("mac_sidebar_visible"), visible), QStringLiteral("home.sidebarVisible"));
}

void HomePage::setMacSidebarWidth(double width)
{
    m_sidebarWidth = width;
    m_layout->setSidebarWidth(width);
    spawn(WStorageUtils::putInt(QStringLiteral("mac_sidebar_width"), qint64(std::lround(width))),
        QStringLiteral("home.sidebarWidth"));
}
