/*
 * Takes a short video from source text to a stored note, and later refreshes that note. Creation
 * runs in a fixed order: get the text, ask for the options, store a loading note, then request the
 * job with that note's id. The job and its cancel handler share one run object, which lets either
 * see how far the other has got. Both public refreshes go through one helper and one set of
 * running note ids.
 */
#include "outputs/brainrot/brainrot_road.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/async/spawn.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/store/note_provider.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/output_jobs.h"
#include "outputs/output_source_text.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QSet>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

Json brainrotOptional(const std::optional<qint64>& value)
{
    // A missing id is sent as an explicit JSON null, so the key stays in the request.
    return value ? Json(*value) : Json(nullptr);
}

// Note ids whose refresh is running.
QSet<qint64>& brainrotRefreshes()
{
    // One set for the whole process, so a refresh started from a page and one started by the
    // poller exclude each other for the same note.
    static QSet<qint64> ids;
    return ids;
}

NoteProvider& brainrotProvider()
{
    NoteProvider* provider = NoteProvider::find();
    if (!provider)
        throw WException(QStringLiteral("error"), QStringLiteral("No notebook is open."));
    return *provider;
}

// What the short-video creation and its cancel share.
struct BrainrotRun {
    // The job and the cancel handler each hold this through a shared pointer, so it lives as long
    // as either does. `stored` stays empty until the note has been added, which tells a cancel
    // whether there is a note to delete.
    WCancelTokenPtr token = WCancelToken::create();
    bool cancelled = false;
    std::optional<NoteModel> stored;
};

void brainrotDeleteNote(const NoteModel& note)
{
    // With no provider to be found, nothing is deleted. The deletion is spawned, so callers don't
    // wait for it.
    if (NoteProvider* provider = NoteProvider::find())
        spawn(provider->deleteNote(note), QStringLiteral("NoteUtils.deleteBrainrot"));
}

QCoro::Task<void> brainrotJob(std::shared_ptr<BrainrotRun> run, QPointer<QWidget> view, NoteModel note, Json request)
{
    NoteModel stored = co_await brainrotProvider().add(std::move(note));
    // Recorded before the flag is tested, so a cancel at any moment has one side to clean up:
    // before this point the job deletes the note below, afterwards the cancel handler does.
    run->stored = stored;
    if (run->cancelled) {
        // Cancelled while the note was being made: it would wait for a job that never runs.
        brainrotDeleteNote(stored);
        co_return;
    }
    WEventEmitterExtension::emitAddedNote(stored);
    // The job is followed for the page that asked for it; a page closed meanwhile follows nothing.
    if (view)
        OutputJobs::instance().follow(OutputKind::brainrot, stored);
    // The id is known only after the note has been stored, which is why the request is completed
    // here and not in create().
    request["note_id"] = brainrotOptional(stored.id);
    try {
        co_await BrainrotApis::createAsync(run->token, std::move(request));
    } catch (...) {
        // No job will finish this note: remove it rather than leave it loading.
        if (!run->cancelled)
            brainrotDeleteNote(stored);
        throw;
    }
}

QCoro::Task<void> brainrotRefresh(bool mounted, NoteModel note, bool showLoading)
{
    const Json query = {
        { "note_id", brainrotOptional(note.id) },
        { "nid", brainrotOptional(note.nid) },
    };
    // The lambda is a coroutine that reads its captures from the closure itself; keeping it in a
    // local of this frame keeps them alive until the refresh has finished.
    auto fetch = [query, showLoading]() -> QCoro::Task<NoteModel> {
        if (!showLoading)
            co_return co_await BrainrotApis::getAsync(query);
        co_return co_await WLoadingUtils::showAsyncLoadingWithDelay(
            [query](WAsyncLoadingContextPtr) { return BrainrotApis::getAsync(query); });
    };
    co_await OutputJobs::refreshOnce(brainrotRefreshes(), mounted, std::move(note), showLoading, fetch,
        [](NoteModel& answer) { return NoteModelExtension::isBrainrotLoading(answer); });
}

} // namespace

QCoro::Task<void> BrainrotRoad::create(QWidget* context, NoteModel note, NotebookModel notebook)
{
    // The widget may be destroyed during any of the waits below, so it is held by a guarded
    // pointer.
    QPointer<QWidget> view(context);
    const OutputSourceText source = OutputSourceText::of(notebook);
    QString input = source.text;
    // The text of a PDF notebook has to be read first, under a loading overlay that is dismissed
    // on success and on failure alike.
    if (source.pdfNotebook) {
        WLoadingUtils::showLoading(true);
        try {
            QCoro::Task<QString> reading = OutputSourceText::readPdf(*source.first);
            input = co_await std::move(reading);
        } catch (...) {
            // No toast: the failure goes on to the unhandled-error report.
            WLoadingUtils::dismiss();
            throw;
        }
        WLoadingUtils::dismiss();
    }
    if (input.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceNothingToCreateBrainrot));
        co_return;
    }
    QCoro::Task<std::optional<Json>> asking = BrainrotConfigSheet::show(view);
    const std::optional<Json> options = co_await std::move(asking);
    if (!options)
        co_return;

    const QString fileName = FileUtils::getDateFileName(QStringLiteral("json"));
    const QString prefix = OutputSourceText::storageId() + QStringLiteral("/source/brainrot/video_");
    Json request = Json::object();
    request["sid"] = source.first ? brainrotOptional(source.first->id) : Json(nullptr);
    request["nid"] = brainrotOptional(notebook.id);
    request["input"] = input.toStdString();
    // The sheet answers texts, and a flag for the watermark.
    if (options->is_object())
        for (auto it = options->begin(); it != options->end(); ++it)
            request[it.key()] = it.value();
    // Written after the options are merged, so an option of the same name can't replace the
    // storage keys.
    request["storage_key"] = (prefix + fileName).toStdString();
    // The five characters cut off are the length of ".json": a file name "a.json" gives "a.mp4",
    // so both files share a base name.
    request["video_storage_key"] = (prefix + fileName.left(fileName.size() - 5) + QStringLiteral(".mp4")).toStdString();

    NoteModelExtension::setStatByType(note, QStringLiteral("brainrot"));
    BrainrotModel loading;
    loading.status = QStringLiteral("loading");
    // The loading state is set before the note is stored, so the stored note already carries it.
    NoteModelExtension::setLazyBrainrot(note, loading);
    note.title = NoteModelExtension::detailsDisplayTitle(note);

    auto run = std::make_shared<BrainrotRun>();
    auto job = [run, view, note, request](WAsyncLoadingContextPtr) { return brainrotJob(run, view, note, request); };
    auto cancel = [run] {
        // The flag goes up before the token is cancelled, so a job that resumes at once with the
        // cancel error sees it and leaves the deletion to this handler.
        run->cancelled = true;
        run->token->cancel(WException::createCancelException());
        if (run->stored)
            brainrotDeleteNote(*run->stored);
    };
    try {
        co_await WLoadingUtils::showAsyncLoadingWithDelay(std::move(job), std::move(cancel));
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        // A cancel is the user's own choice and ends quietly; other failures show their message.
        if (!error.isCancelledError())
            WLoadingUtils::showToast(error.message);
    }
}

QCoro::Task<void> BrainrotRoad::refresh(QWidget* context, NoteModel note, bool showLoading)
{
    // The context is reduced to whether it is null and is not kept, so it may be destroyed while
    // the refresh runs.
    return brainrotRefresh(context != nullptr, std::move(note), showLoading);
}

QCoro::Task<void> BrainrotRoad::refreshStored(NoteModel note)
{
    return brainrotRefresh(true, std::move(note), false);
}
