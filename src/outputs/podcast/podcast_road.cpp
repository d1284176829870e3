/*
 * Turns a notebook into a podcast note and brings the note up to date once the server has finished
 * it. create() gathers the source text and the user's options, sends both as one job, then stores,
 * announces and follows the note that comes back. refresh() and refreshStored() both end in
 * podcastRefresh(), which hands the shared set of running ids to OutputJobs::refreshOnce.
 * checkLoading() walks a list by itself, outside that set, and writes finished notes straight to
 * the open store.
 */
#include "outputs/podcast/podcast_road.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/store/note_provider.h"
#include "outputs/output_jobs.h"
#include "outputs/output_source_text.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QSet>

namespace {

using Json = nlohmann::ordered_json;

// A missing id becomes JSON null, so the key stays in the request. Both branches are wrapped in
// Json because the conditional operator needs one common type.
Json podcastOptional(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Note ids whose refresh is running.
QSet<qint64>& podcastRefreshes()
{
    // One set serves the page's refresh and the poller's, so the two see each other's running ids
    // for a note.
    static QSet<qint64> ids;
    return ids;
}

NoteProvider& podcastProvider()
{
    NoteProvider* provider = NoteProvider::find();
    // Callers get a reference and need no null check; with no open store the exception ends their
    // work instead.
    if (!provider)
        throw WException(QStringLiteral("error"), QStringLiteral("No notebook is open."));
    return *provider;
}

QCoro::Task<void> podcastRefresh(bool mounted, NoteModel note, bool showLoading)
{
    Json query = {
        { "storage_key", nullptr },
        { "note_id", podcastOptional(note.id) },
        { "nid", podcastOptional(note.nid) },
    };
    // The key stays null unless the note already carries a podcast with a storage key; the ids
    // then have to identify the job alone.
    if (const std::optional<PodcastModel> podcast = NoteModelExtension::lazyPodcast(note);
        podcast && podcast->storage_key)
        query["storage_key"] = podcast->storage_key->toStdString();
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the closure that is called must outlive the task it returns.
    auto fetch = [query, showLoading]() -> QCoro::Task<NoteModel> {
        if (!showLoading)
            co_return co_await PodcastApis::getAsync(query);
        WLoadingUtils::showLoading(true);
        try {
            NoteModel answer = co_await PodcastApis::getAsync(query);
            WLoadingUtils::dismiss();
            co_return answer;
        } catch (...) {
            // The overlay has to close on failure too; the rethrow then leaves the reporting to
            // whoever awaits the fetch.
            WLoadingUtils::dismiss();
            throw;
        }
    };
    co_await OutputJobs::refreshOnce(podcastRefreshes(), mounted, std::move(note), showLoading, fetch,
        [](NoteModel& answer) { return NoteModelExtension::isPodcastLoading(answer); });
}

} // namespace

QCoro::Task<void> PodcastRoad::create(QWidget* context, NoteModel note, NotebookModel notebook)
{
    // The widget can be destroyed during any wait below; the QPointer then turns null, where a raw
    // pointer would dangle.
    QPointer<QWidget> view(context);
    const OutputSourceText source = OutputSourceText::of(notebook);
    // A PDF notebook passes with empty text, because its text is read further down, after the
    // options are chosen.
    if (source.text.isEmpty() && !source.pdfNotebook) {
        WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceNothingToCreatePodcast));
        co_return;
    }
    // Note creation opens the sheet untitled.
    QCoro::Task<std::optional<Json>> asking = PodcastConfigSheet::show(view, std::nullopt, PodcastConfigMode::normal);
    const std::optional<Json> options = co_await std::move(asking);
    if (!options)
        co_return;

    const QString storageId = OutputSourceText::storageId();
    Json config = Json::object();
    config["sid"] = source.first ? podcastOptional(source.first->id) : Json(nullptr);
    config["nid"] = podcastOptional(notebook.id);
    config["original_text"] = source.text.toStdString();
    config["speaker_1_voice"] = "alloy";
    config["speaker_2_voice"] = "echo";
    // The sheet's options overwrite the defaults above: a "speaker_1_voice" from the sheet
    // replaces "alloy", while "echo" stays if the second voice is not given. The two storage keys
    // are written after this loop, so an option of the same name cannot change them.
    if (options->is_object())
        for (auto it = options->begin(); it != options->end(); ++it)
            config[it.key()] = it.value();
    config["audio_storage_key"]
        = (storageId + QStringLiteral("/source/podcast/audio_") + FileUtils::getDateFileName(QStringLiteral("mp3")))
              .toStdString();
    config["storage_key"]
        = (storageId + QStringLiteral("/source/podcast/data_") + FileUtils::getDateFileName(QStringLiteral("json")))
              .toStdString();
    WLoadingUtils::showLoading(true);
    try {
        // Reading the PDF comes after the options are merged, so its text replaces the empty one
        // set above. This relies on pdfNotebook being set only when source.first has a value.
        if (source.pdfNotebook) {
            QCoro::Task<QString> reading = OutputSourceText::readPdf(*source.first);
            config["original_text"] = (co_await std::move(reading)).toStdString();
        }
        // State, title and notebook id must be set before toRequest() below, which builds the
        // request from this note.
        NoteModelExtension::setStatByType(note, QStringLiteral("podcast"));
        note.title = NoteModelExtension::detailsDisplayTitle(note);
        note.nid = notebook.id;
        Json body = { { "note", NoteModelExtension::toRequest(note) }, { "config", std::move(config) } };
        NoteModel answer = co_await PodcastApis::createAsync(std::move(body));
        // podcastProvider() throws if no store is open; the event and the follow are then skipped
        // and the message is shown. The event and the follow use the copy the store returns, not
        // the server's answer.
        const NoteModel stored = co_await podcastProvider().addToLocal(std::move(answer));
        WEventEmitterExtension::emitAddedNote(stored);
        // The job is followed for the page that asked for it; a page closed meanwhile follows nothing.
        if (view)
            OutputJobs::instance().follow(OutputKind::podcast, stored);
        WLoadingUtils::dismiss();
    } catch (...) {
        WLoadingUtils::dismiss();
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

QCoro::Task<void> PodcastRoad::refresh(QWidget* context, NoteModel note, bool showLoading)
{
    // The widget is tested for null once, at the call; podcastRefresh() gets a plain bool and does
    // not watch the widget afterwards.
    return podcastRefresh(context != nullptr, std::move(note), showLoading);
}

QCoro::Task<void> PodcastRoad::refreshStored(NoteModel note)
{
    // There is no page to ask about, so the refresh counts as mounted, and it runs without the
    // overlay.
    return podcastRefresh(true, std::move(note), false);
}

// The list is taken by value, so the coroutine's frame owns it through every wait. Requests run
// one at a time: with three loading notes, the third is asked for only after the first two have
// answered or failed.
QCoro::Task<void> PodcastRoad::checkLoading(QWidget* context, QList<NoteModel> notes)
{
    QPointer<QWidget> view(context);
    for (NoteModel note : notes) {
        if (!NoteModelExtension::isPodcast(note) || !NoteModelExtension::isPodcastLoading(note))
            continue;
        try {
            const std::optional<PodcastModel> podcast = NoteModelExtension::lazyPodcast(note);
            Json query = { { "storage_key", nullptr }, { "note_id", nullptr }, { "nid", nullptr } };
            if (podcast && podcast->storage_key)
                query["storage_key"] = podcast->storage_key->toStdString();
            if (note.id)
                query["note_id"] = *note.id;
            if (note.nid)
                query["nid"] = *note.nid;
            NoteModel answer = co_await PodcastApis::getAsync(std::move(query));
            if (!view)
                co_return;
            // A job still running leaves the stored note as it is.
            if (NoteModelExtension::isPodcastLoading(answer))
                continue;
            // The store may have closed during the wait; the answer is then dropped.
            if (NoteProvider* store = NoteProvider::find())
                store->updateLocal(answer);
        } catch (...) {
            // One note's failure leaves the others to check.
            if (!view)
                co_return;
        }
    }
}
