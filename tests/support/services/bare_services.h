#pragma once

#include "shell/services/account_services.h"
#include "shell/services/chat_services.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/note_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/output_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"

// What a suite gets for a service whose subsystem it does not install: nothing is read, fetched or
// stored, what would have to store something fails with an "error", views are titled placeholders
// and sheets answer as dismissed. A suite's own fake derives from one of these and overrides what
// its tests look at.
namespace testsupport {

// A new pure virtual in NotebookServices makes this class abstract until it is overridden here
// too, and every fake derived from it then stops compiling unless it supplies the method itself.
// One object cannot serve as both this fake and the source or folder one if it overrides list():
// the three versions differ only in return type, which C++ rejects in a single class.
class BareNotebookServices : public NotebookServices {
public:
    // Returned by value, so the caller holds its own list, which is cheap because QList shares its
    // data until one side writes. The method is const, so a fake that counts calls here needs a
    // mutable counter.
    QList<NotebookModel> list() const override;
    QList<NotebookModel> listSoFar() const override;
    bool isWhole() const override;
    QCoro::Task<void> init(bool fetch) override;
    // Default arguments are chosen by the static type of the object expression, not by the
    // override that runs. A call through a NotebookServices reference uses the interface's
    // defaults, and the ones written here apply only to calls through this class. Keep the two
    // equal, here and on the methods below, or the same call will mean different things.
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {}) override;
    QCoro::Task<NotebookModel> addToLocal(NotebookModel notebook) override;
    QCoro::Task<void> remove(NotebookModel notebook, bool wait = true) override;
    // The changes arrive as ordered_json, which keeps keys in insertion order where plain
    // nlohmann::json sorts them. A fake that compares dumped text sees {"b":1,"a":2} with b still
    // first.
    QCoro::Task<NotebookModel> partialUpdate(NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options = {}) override;
    std::optional<NotebookModel> getBySource(const SourceModel& source) const override;
    QString displayTitle(const NotebookModel& notebook) const override;
    // The result is a plain QWidget, and the parent is passed so that Qt's parent-child ownership
    // can delete it. A fake that builds its own widget should hand the parent on, otherwise the
    // caller is left owning the result.
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override;
    QWidget* buildDetailsPage(const DetailsPageParams& params, QWidget* parent) override;
    QWidget* buildDpTop(const DpTopParams& params, QWidget* parent) override;
    QWidget* buildTimelinePage(QWidget* parent) override;
    void clearInitNoteCache() override;
    QCoro::Task<void> handleRename(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleDelete(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleTogglePin(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleMoveToFolder(QWidget* context, NotebookModel notebook) override;
    // Arguments of the task-returning methods are mostly taken by value because a coroutine can
    // outlive the call expression, and its frame then keeps its own copies. The context pointer
    // gets no such protection: a fake that suspends before using it must check that the widget
    // still exists, for example through a QPointer.
    QCoro::Task<void> handleTapNotebook(QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace) override;
    QCoro::Task<void> handleMakePhoneCall(QWidget* context) override;
    QCoro::Task<void> handleImportNotebookFromKorvaleApp(QWidget* context) override;
    QCoro::Task<void> handleTapNotebookHashtag(QWidget* context, NotebookModel notebook, bool isAdd) override;
    void askChat(const QString& message) override;
};

class BareSourceServices : public SourceServices {
public:
    QList<SourceModel> list() const override;
    bool isWhole() const override;
    // The getter and the setter below are separate virtuals with no field behind them in this
    // class. A fake that wants a stored selection to be read back must override both; passing
    // nullopt to the setter expresses no selection.
    std::optional<SourceModel> selectedAudioSource() const override;
    void setSelectedAudioSource(std::optional<SourceModel> source) override;
    std::optional<NotebookModel> currentNotebook() const override;
    QCoro::Task<SourceModel> updateLocal(SourceModel source) override;
    QCoro::Task<void> initAudioDir() override;
    QCoro::Task<void> init(bool fetch) override;
    QCoro::Task<void> start(NotebookModel notebook, bool fetch) override;
    QCoro::Task<SourceModel> add(SourceModel source) override;
    QCoro::Task<SourceModel> addToLocal(SourceModel source) override;
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override;
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override;
    QCoro::Task<std::optional<SourceModel>> beforeCreateSource(QWidget* context, CreateSourceRequest request) override;
    QCoro::Task<std::optional<SourceModel>> handleCreateSource(NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken) override;
    QString cacheKey(const SourceModel& source) const override;
    QCoro::Task<void> deleteLocalFile(SourceModel source) override;
    // The optional keeps two answers apart: nullopt means no text came back, while an engaged
    // optional holding an empty QString is a text of length zero. Test has_value() before looking
    // at the string.
    QCoro::Task<std::optional<QString>> showTextSheet(QWidget* context, QString title, QString text, int maxLength) override;
    QCoro::Task<void> fetchAudioTranscript(SourceModel source) override;
    QCoro::Task<void> fetchTextContent(SourceModel source) override;
    bool isSync(const SourceModel& source) const override;
    bool hasJobItem(const SourceModel& source) const override;
    QCoro::Task<void> processJob(SourceModel source) override;
    bool isTranscribing(const SourceModel& source) const override;
    bool isAudioFile(const QString& path) const override;
    bool isPdfFile(const QString& path) const override;
    QString imageDisplayPath(const SourceImage& image) const override;
    QString realtimeTranscriptShareId(const SourceModel& source) const override;
    // Segments can arrive in three forms: nullopt, an engaged but empty list, and a filled list.
    // The arguments are references and the method is not a task, so a fake that records them must
    // copy them before returning.
    void handleUpdateLiveTranscript(
        const SourceModel& source, const std::optional<QList<AudioTranscript>>& segments, bool isFinal) override;
};

// Here init() takes no argument, unlike the notebook and source versions that take a fetch flag,
// so it is a different signature and not interchangeable with them.
class BareFolderServices : public FolderServices {
public:
    QList<FolderModel> list() const override;
    QCoro::Task<void> init() override;
    QCoro::Task<void> syncFolderWithRemote() override;
    QCoro::Task<void> add(QWidget* context) override;
    QCoro::Task<void> rename(QWidget* context, FolderModel folder) override;
    QCoro::Task<void> remove(QWidget* context, FolderModel folder) override;
    // Both directions are optional: current may be nullopt on the way in, and the result is
    // nullopt when no choice is made. Check the result before reading the FolderChoice.
    QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget* context, std::optional<qint64> current) override;
};

class BareExportServices : public ExportServices {
public:
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true) override;
    QCoro::Task<QByteArray> addWatermark(QByteArray image) override;
    // The save callback is passed by value, so a fake can move it into a member and invoke it
    // later to play the part of a user saving.
    QCoro::Task<void> editMarkdown(QWidget* context, QString title, QString text, MarkdownEditorSave onSave) override;
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title, QString fileName, bool withWatermark) override;
    QCoro::Task<void> convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date, std::optional<QString> title, QString fileName, bool withWatermark) override;
    // Unlike the two share methods above, this one gives the converted bytes back to the caller,
    // so a test can inspect them directly.
    QCoro::Task<QByteArray> convert(QString markdown, std::optional<QString> date, std::optional<QString> title, bool withWatermark, bool printLayout) override;
    QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() override;
    QCoro::Task<std::optional<PublishProfileModel>> getPublishProfile() override;
    std::optional<PublishProfileModel> currentPublishProfile() const override;
    QWidget* buildMarkdownView(const MarkdownViewParams& params, QWidget* parent) override;
    // The view comes back as a bare QWidget pointer. A fake that returns its own widget type from
    // buildMarkdownView has to recognise it here, for instance with qobject_cast, to reach its
    // text.
    void setMarkdownText(QWidget* view, const QString& text) override;
    void showNotebookShareSheet(QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source) override;
    QWidget* buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent) override;
    QCoro::Task<void> showTranscriptShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) override;
    QCoro::Task<void> showFullNotebookShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) override;
    QCoro::Task<bool> showPublishNamespacePage(QWidget* context) override;
    QCoro::Task<std::optional<QString>> showPublishOptionsSheet(QWidget* context) override;
    QCoro::Task<void> showPublishDetailsPage(QWidget* context, std::optional<PostModel> post) override;
};

class BareChatServices : public ChatServices {
public:
    QWidget* buildRagPage(const RagPageParams& params, QWidget* parent) override;
    QCoro::Task<void> showCitationDialog(QWidget* context, QList<Citation> citations, int index) override;
    QCoro::Task<void> showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params) override;
    QCoro::Task<QString> addReminders(QString exportKey, QList<TodoModel> items) override;
    void stopChatStore() override;
    QCoro::Task<void> startChat(NotebookModel /*notebook*/) override;
    QCoro::Task<ChatRecordModel> addChatRecord(ChatRecordModel record, NotebookModel notebook) override;
    QCoro::Task<void> stopChat() override;
    // BareNoteServices declares this same signature and the list version below. A class deriving
    // from both would have one override answering for both interfaces, so use separate fakes where
    // a test must tell the calls apart.
    QCoro::Task<void> deleteByNotebook(NotebookModel /*notebook*/) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> /*notebooks*/) override;
};

class BareRecordingServices : public RecordingServices {
public:
    QString state() const override;
    std::optional<QString> recordingId() const override;
    // This is the immediate reading, while getDurationInSecond() delivers its value through a
    // task. Nothing ties the two together, so a fake reporting a length should override both with
    // agreeing values.
    double duration() const override;
    bool hasSession() const override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> resume(bool isInterrupted = false) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<double> getDurationInSecond() override;
    QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed() override;
    QWidget* buildRecordPage(const RecordPageParams& params, QWidget* parent) override;
    QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) override;
    void showPhoneCallPage(QWidget* context) override;
    QList<CallModel> phoneCalls() const override;
    std::optional<CallModel> currentPhoneCall() const override;
    QCoro::Task<void> initPhoneCall() override;
    QCoro::Task<std::optional<CallModel>> refreshCall(CallModel call) override;
    // The call and the notebook travel as one pair inside the optional, so a caller receives both
    // or neither.
    QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> fetchNotebook(CallModel call) override;
    // An empty optional is not the same as an optional holding an invalid QVariant, so check the
    // outer level first and the variant second.
    QCoro::Task<std::optional<QVariant>> showRecordFilePage(QWidget* context) override;
};

class BareAccountServices : public AccountServices {
public:
    QCoro::Task<void> showMacSettingsDialog(QWidget* context) override;
    QCoro::Task<void> showAppPreferencePage(QWidget* context) override;
    // The callback takes the string by const reference, so a handler that keeps it past the call
    // must copy it.
    QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options, std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea) override;
    QCoro::Task<bool> showDataSafetyDialog(QWidget* context) override;
    std::shared_ptr<ITracker> firebaseTracker() override;
    // This answer and buildBindAccountPage() are independent virtuals. A fake that turns it to
    // true will normally want to override the builder as well.
    bool hasBindAccountPage() const override;
    QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent) override;
};

class BareOutputServices : public OutputServices {
public:
    QList<WOptionItem> brainrotOptions() const override;
    QString speakerDisplayName(const PodcastItem& item) const override;
    QCoro::Task<void> create(QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook,
        OutputRequest request = {}) override;
    QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false) override;
    QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes) override;
    QCoro::Task<void> publish(QWidget* page, NotebookModel notebook, std::optional<OutputKind> kind) override;
    // No parent is passed here, nor to buildBrainrotPreviewDialog(), so the caller has to place
    // the widget under a parent or delete it itself.
    QWidget* buildNotePage(OutputKind kind, const NoteModel& note) override;
    QCoro::Task<bool> exportNote(QWidget* context, OutputKind kind, NoteModel note, QList<WOptionItem> targets,
        ExportChoice onSelect) override;
    QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note) override;
};

class BareNoteServices : public NoteServices {
public:
    QCoro::Task<void> deleteByNotebook(NotebookModel) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel>) override;
    QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel) override;
    QCoro::Task<void> deleteLatestByNotebook(NotebookModel) override;
    QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel>) override;
    // Parameter names in comments do not affect matching; only the types and their order do. The
    // two neighbouring bools can therefore be swapped without a compile error, so check their
    // order when overriding this.
    QCoro::Task<void> start(NotebookModel /*notebook*/, bool /*fetch*/, bool /*reset*/) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<NoteModel> add(NoteModel note) override;
    QCoro::Task<void> handleCreateNote(QWidget* /*context*/, QString /*actionId*/, bool /*isCustomized*/, NotebookModel /*notebook*/, LinkHandler /*contentLinkHandler*/, bool /*isAction*/) override;
    QCoro::Task<void> handleTapNoteCard(QWidget* /*context*/, NoteModel /*note*/, bool /*asSubPage*/, LinkHandler /*linkHandler*/) override;
    QCoro::Task<void> showTemplateSheet(QWidget* /*context*/, TemplateResultHandler /*onResult*/) override;
};

} // namespace testsupport
