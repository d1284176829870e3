#pragma once

#include "data/models/folder_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/home/home_filter.h"
#include "shell/home/hp_content.h"
#include "shell/share_media_data.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

struct HomeCreationState;
struct WOptionItem;
class FloatingBtn;
class HomeRecordingWatch;
class MacHomeSidebar;
class MacResizableSidebarLayout;
class MacTitlebarSidebarToggle;
class QStackedLayout;
class QVBoxLayout;
class WScrollController;

// The signed-in user's first screen: the sidebar, the library (or the chat with all notebooks,
// or one notebook opened inside the page), and the background duties that keep the library
// current while the user stays signed in.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // The page's waits, injectable so tests move the kit's clock instead of waiting.
    struct Timings {
        int searchDebounceMs = 300;
        int sourcePaceMs = 50;
        int pendingTranscribeMs = 20000;
        int scrollToTopDelayMs = 800;
        int scrollToTopMs = 400;
        int recordBarDelayMs = 200;
        int reopenedRecordBarDelayMs = 50;
    };
    static void setTimingsForTests(Timings timings);
    static Timings timings();

    static constexpr double kDefaultSidebarWidth = 240;

    explicit HomePage(bool isNewUser = false, QWidget* parent = nullptr);
    ~HomePage() override;

    // --- State, for the views and for tests.
    const QString& subscriberId() const { return m_subscriberId; }
    bool isNewUser() const { return m_isNewUser; }
    WStat loadStat() const { return m_loadStat; }
    const QString& searchText() const { return m_searchText; }
    const std::optional<FolderModel>& selectedFolder() const { return m_selectedFolder; }
    MacHomeSection section() const { return m_section; }
    std::optional<qint64> selectedNotebookId() const { return m_selectedNotebookId; }
    bool sidebarVisible() const { return m_sidebarVisible; }
    double sidebarWidth() const { return m_sidebarWidth; }
    bool isEditMode() const { return m_isEditMode; }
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
    // The mini recording bar's place at the bottom of the content area (hidden without a bar).
    QWidget* recordBarHost() const { return m_recordBarHost; }
    bool showRecordBar() const { return m_showRecordBar; }
    const std::optional<NotebookModel>& lastCreatedNotebook() const { return m_lastCreatedNotebook; }
    const std::optional<SourceModel>& selectedSource() const { return m_selectedSource; }
    bool selectedIsCreate() const { return m_selectedIsCreate; }
    WScrollController* scrollController() const { return m_scrollController; }

    // --- Start work (`_init` and its followers).
    QCoro::Task<void> init();

    // --- Handlers of the sidebar, the library and the bars.
    void handleChanged(const QString& text);
    void handleSubmit(const QString& text);
    void handleTapAllNotebooks();
    void handleFolderChanged(std::optional<FolderModel> folder);
    void handleRag();
    void handleTapSetting();
    void handleTapTimeline();
    void handleTapNotebook(const NotebookModel& notebook);
    void handleTapNotebookNote(const NotebookModel& notebook, const NoteModel& note);
    void handleGoBack();
    void toggleMacSidebar();
    void setMacSidebarVisible(bool visible);
    void setMacSidebarWidth(double width);

    // --- Creation flows: the New button, the feature sheet and the roads to a new notebook.

    // A tap on the New button ("add" asks the feature sheet which kind to create).
    QCoro::Task<void> handleTapFloatingBtn(QString id);
    // The feature sheet; the chosen feature id, or none when it was dismissed.
    QCoro::Task<std::optional<QString>> showFeatureSheet();
    // Pinned catalogue entries first (in pinned order, marked), then the rest in catalogue order.
    static QList<WOptionItem> featureSheetItems(const QStringList& pinned);
    // Starts the road of a feature id; the notebook creation runs on without being awaited.
    QCoro::Task<void> handleCreateSource(QString id, bool startRecord = false);
    struct CreateNotebookRequest {
        QString type;
        bool live = true;
        bool onDevice = false;
        std::optional<QString> content {};
        std::optional<QString> file {};
        QStringList files {};
        bool startRecord = false;
    };
    // A new notebook with its first source; completes when the flow has ended.
    QCoro::Task<void> handleCreateNotebook(CreateNotebookRequest request);
    // True when no recording runs; else the toast "details.stop_recording_first".
    static bool guardAgainstCreateNotebookWhileRecording();
    // The mini recording bar's controls.
    void handleTapRecorder();
    QCoro::Task<void> handleTapRecorderPause();
    QCoro::Task<void> handleTapRecorderResume();
    QCoro::Task<void> handleTapRecorderDone();
    // Cuts a new notebook's title to 220 UTF-16 units, never ending on half a surrogate pair.
    static QString cutTitle(const QString& title);
    static constexpr qsizetype kMaxTitleLength = 220;

    // The library filter and tag vocabulary over the current services.
    static QList<NotebookModel> getList(
        const QList<NotebookModel>& list, const QString& search, const QStringList& tags, const std::optional<FolderModel>& folder);
    static QStringList getTagList();

private:
    void buildView();
    // Shows the state: sidebar selection, section, library or embedded notebook, New-button slot.
    void refresh();
    void refreshContent();
    void refreshNewButtonSlot();
    // Empties the content column (library or embedded notebook) for a fresh one.
    void clearLibraryHost();
    void placeOverlays();
    void clearMacNotebookSelection();
    void popSubPageForSidebarNav();
    void setLoadStat(WStat stat);
    void applySearch(const QString& text);
    QCoro::Task<void> handleTap(NotebookModel notebook, std::optional<NoteModel> note, bool isCreate, bool replace);

    // Start work and background duties.
    void startAfterFirstFrame();
    QCoro::Task<void> initAndFollow();
    void runSecondaryInits();
    void postInit();
    QCoro::Task<void> fetchTranscript();
    QCoro::Task<void> fetchContent();
    QCoro::Task<void> syncFolder();
    QCoro::Task<void> updatePendingTranscribe();
    QCoro::Task<void> initSettings();
    QCoro::Task<void> initPublishProfile();
    QCoro::Task<void> checkMigration();
    void initEvents();
    void initListener();
    void removeEvents();
    // The creation flows, the sample notebook, the phone-call poll and the update check come with
    // the next issue of the home page; until then they do nothing.
    void initSetupNotebook() { }
    void initPhoneCall() { }
    void checkUpdateOnLaunch() { }
    // A notebook from a web page or from shared-in media (type, file, files, content).
    void createNotebookFromMedia(const ShareMediaData& media);
    // The steps of handleCreateNotebook that may fail; what they made stays in `state`.
    QCoro::Task<void> runCreationSteps(std::shared_ptr<HomeCreationState> state, CreateNotebookRequest request);
    // Asks a guest to bind an account; settles "migration" unless the server question failed.
    QCoro::Task<void> askMigration();
    void showRecordSheet(const SourceModel& source, bool startRecord);
    void refreshRecordBar();
    // Opens the recording page as the sub page "record"; the bar returns `barDelayMs` after it closes.
    QCoro::Task<void> openRecordPage(std::optional<SourceModel> source, bool startRecord, int barDelayMs);

    QString m_subscriberId;
    bool m_isNewUser;
    WStat m_loadStat = WStat::unset;
    QString m_searchText;
    std::optional<FolderModel> m_selectedFolder;
    QStringList m_selectedTags;
    bool m_isEditMode = false;
    QSet<qint64> m_selectedNotebookIds;
    MacHomeSection m_section = MacHomeSection::notebooks;
    std::optional<qint64> m_selectedNotebookId;
    std::optional<NoteModel> m_selectedNote;
    bool m_selectedIsCreate = false;
    std::optional<SourceModel> m_selectedSource;
    bool m_sidebarVisible = true;
    double m_sidebarWidth = kDefaultSidebarWidth;
    double m_floatingBtnSpace = 0;
    bool m_showRecordBar = false;
    std::optional<NotebookModel> m_lastCreatedNotebook;
    bool m_started = false;
    QPointer<HomeRecordingWatch> m_recordingWatch;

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
    QPointer<HPContent> m_library;
    QPointer<MacAllNotebooksTopBar> m_topBar;
    QPointer<QWidget> m_details;
    QString m_detailsKey;
    QString m_libraryKey;
    QWidget* m_newButtonSlot = nullptr;
    FloatingBtn* m_floatingBtn = nullptr;
    QWidget* m_recordBarHost = nullptr;
    QPointer<QWidget> m_recordBar;
};
