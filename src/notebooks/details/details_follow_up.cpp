/*
 * Finishes a notebook after its audio has been transcribed: it works up the user's rough notes and
 * asks for a title, tags, snippet and suggestions. Both jobs start from a finished transcription
 * or from the controller's start-up, and check for themselves whether there is anything to do.
 * Process-wide state, a title cache and a set of running notebook ids, keeps several triggers or
 * pages from repeating a request. The jobs can outlive the page, so after waiting they check that
 * this object still exists before they use m_state, which belongs to the controller.
 */
#include "notebooks/details/details_follow_up.h"

#include "data/cache/cache_utils.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/db/w_db_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/models/settings_model.h"
#include "data/net/rest/note_apis.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "notebooks/details/details_state.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/store/note_provider.h"
#include "shell/startup/settings_provider.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QSet>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;
using FollowJson = nlohmann::ordered_json;

namespace {

// Title answers by notebook id, shared by every page of the run; a request under way is joined.
CacheUtils<FollowJson>& followTitleCache()
{
    static CacheUtils<FollowJson> cache;
    return cache;
}

// Notebooks whose rough notes are being worked up now: the two triggers of one page (and the
// pages of one notebook) would otherwise create two notes and send two requests.
QSet<qint64>& followRoughRuns()
{
    static QSet<qint64> running;
    return running;
}

// A missing key and a value that is not a string both give no text, so {"title": null} is treated
// like an answer without a title.
std::optional<QString> followText(const FollowJson& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Entries that are not strings are kept as their JSON text: ["a", 7] gives "a" and "7".
QStringList followTexts(const FollowJson& list)
{
    QStringList texts;
    for (const FollowJson& entry : list)
        texts.append(entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString::fromStdString(entry.dump()));
    return texts;
}

// Settings that are not loaded yet count as tags being off.
bool followTagEnabled()
{
    const SettingsProvider* settings = SettingsProvider::find();
    return settings && settings->settings() && settings->settings()->data
        && settings->settings()->data->tag_enabled.value_or(false);
}

} // namespace

DetailsFollowUp::DetailsFollowUp(DetailsState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
}

bool DetailsFollowUp::roughNotesRunning(qint64 notebookId)
{
    return followRoughRuns().contains(notebookId);
}

void DetailsFollowUp::resetForTests()
{
    followTitleCache() = CacheUtils<FollowJson>();
    followRoughRuns().clear();
}

void DetailsFollowUp::handleFinishTranscribe(const SourceModel& source)
{
    const std::optional<SourceModel> first = SourceProvider::find() ? SourceProvider::find()->currentSource() : std::nullopt;
    // Only the current source counts. The test for a missing id is needed because two empty
    // optionals compare equal and would pass as the same source.
    if (!first || !source.id || first->id != source.id)
        return;
    spawn(initRoughNotes(), QStringLiteral("DetailsPage.initRoughNotes"));
    spawn(updateTitle(), QStringLiteral("DetailsPage.updateTitle"));
}

QCoro::Task<void> DetailsFollowUp::initRoughNotes()
{
    if (m_roughNotesSettled || !m_state.item.id)
        co_return;
    SourceProvider* sources = SourceProvider::find();
    const std::optional<SourceModel> first = sources ? sources->currentSource() : std::nullopt;
    // Returning here leaves the notes unsettled, so a later trigger, such as the finished
    // transcription, can try again.
    if (!first || isTranscribing(*first) || lazyAudioTranscripts(*first).isEmpty())
        co_return;
    // The id is copied before the wait, because m_state may be gone by the time it is needed to
    // release the run.
    const qint64 notebookId = *m_state.item.id;
    // No await stands between this test and the insert, so a second trigger on the same thread
    // cannot slip in between.
    if (followRoughRuns().contains(notebookId))
        co_return;
    followRoughRuns().insert(notebookId);
    QPointer<DetailsFollowUp> self(this);
    try {
        co_await runRoughNotes();
    } catch (...) {
        WLogger(QStringLiteral("DetailsPage")).error(QStringLiteral("initRoughNotes: ") + describeError(std::current_exception()));
    }
    // Reached after success and failure alike, and before `self` is tested, so a page that closed
    // or a run that failed does not leave the notebook marked as running.
    followRoughRuns().remove(notebookId);
    if (self)
        self->m_roughNotesSettled = true;
}

// Finds the rough note or creates it from the cached text, then gets its answer from the cache or
// the service and stores it in the note. A note that already exists and is no longer loading needs
// none of this.
QCoro::Task<void> DetailsFollowUp::runRoughNotes()
{
    QPointer<DetailsFollowUp> self(this);
    NoteProvider* notes = NoteProvider::find();
    if (!notes)
        co_return;
    // The key and the id are taken before the first await; the code after it works on these copies
    // and not on m_state.
    const QString roughKey = NotebookModelExtension::roughNoteStorageKey(m_state.item);
    const std::optional<qint64> notebookId = m_state.item.id;
    std::optional<NoteModel> found;
    for (const NoteModel& note : notes->list())
        if (NoteModelExtension::isRoughNote(note)) {
            found = note;
            break;
        }
    if (!found) {
        const std::optional<WCacheModel> row = co_await WDbExtension::getCache(WDb::instance(), roughKey);
        // A missing row, an empty value and a value of spaces alone all end up empty, and then no
        // note is created.
        const QString typed = row ? row->value.value_or(QString()).trimmed() : QString();
        if (typed.isEmpty())
            co_return;
        NoteModel note;
        note.nid = notebookId;
        note.stat = NoteStat::roughNotes;
        note.title = wTr(Msg::detailsNoteTitlesRoughNotes);
        Output output;
        output.note = typed;
        // Marks the note as waiting for its answer. If the run is cut short after the note is
        // stored, the next one finds it and goes on from there.
        output.stat = QStringLiteral("loading");
        NoteModelExtension::setLazyData(note, output);
        // Looked up again because the provider may have changed or gone during the database read.
        notes = NoteProvider::find();
        if (!notes)
            co_return;
        found = co_await notes->add(std::move(note));
        // The cached text is removed only after the note has been added. If the adding throws, the
        // text is still there for the next run.
        spawn(WDbExtension::removeCache(WDb::instance(), roughKey), QStringLiteral("DetailsPage.removeRoughNotes"));
    }
    NoteModel note = *found;
    // Ends the run for a note that has already been completed, so it is not sent again.
    if (!NoteModelExtension::isNoteLoading(note))
        co_return;
    const QString typed = NoteModelExtension::lazyData(note).note.value_or(QString());
    // The note's id is part of the key: note 42 uses the rough-notes key followed by "_output_42".
    const QString answerKey = roughKey + QStringLiteral("_output_") + QString::number(note.id.value_or(0));

    // Stores the answer for the next opening when the page has closed, else completes the note.
    auto apply = [self, note, typed, answerKey](QString answer) mutable -> QCoro::Task<void> {
        // Tested when the answer arrives, not when the lambda is made. The captures live in
        // `apply`, so it has to stay in this frame until the awaited call ends.
        if (!self) {
            co_await WDbExtension::createCache(WDb::instance(), answerKey, answer);
            co_return;
        }
        // A fresh output without a stat replaces the one marked "loading", and the typed text is
        // carried over so that it is not lost.
        Output output;
        output.note = typed;
        output.answer = answer;
        NoteModelExtension::setLazyData(note, output);
        NoteProvider* store = NoteProvider::find();
        if (!store)
            co_return;
        // Only the content field is taken from the full request, so the update does not write the
        // note's other fields from this copy.
        const FollowJson request = NoteModelExtension::toRequest(note);
        FollowJson changes = { { "content", request.value("content", FollowJson()) } };
        co_await store->partialUpdate(note, std::move(changes));
    };
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and dealt
    // with after the try block.
    std::exception_ptr failure;
    try {
        QString answer;
        const std::optional<WCacheModel> cached = co_await WDbExtension::getCache(WDb::instance(), answerKey);
        // An answer left by a page that closed early is used without a new request. An empty one
        // counts as none.
        if (cached && !cached->value.value_or(QString()).isEmpty()) {
            answer = *cached->value;
        } else {
            FollowJson request = { { "type", NoteModelExtension::noteType(note).toStdString() },
                { "nid", notebookId ? FollowJson(*notebookId) : FollowJson(nullptr) }, { "rough_notes", typed.toStdString() } };
            const FollowJson result = co_await NoteApis::createRoughNotes(std::move(request));
            answer = followText(result, "output").value_or(QString());
        }
        // Inside the try block, so a failure to store the answer is handled like a failed request.
        co_await apply(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = describeError(failure);
        WLogger(QStringLiteral("DetailsPage"))
            .error(QStringLiteral("updateRoughNote(") + QString::number(note.id.value_or(0)) + QStringLiteral("): ") + error);
        // With the page still open the error text becomes the note's answer, which ends its
        // loading state. If this call throws too, initRoughNotes logs it.
        co_await apply(error);
    }
}

// Passes a series of checks, collects the source's URLs and perhaps some text, asks for the title
// through the shared cache and writes the answer to the working copy and the store. Any exception
// ends it quietly.
QCoro::Task<void> DetailsFollowUp::updateTitle()
{
    QPointer<DetailsFollowUp> self(this);
    try {
        SourceProvider* sources = SourceProvider::find();
        const std::optional<SourceModel> found = sources ? sources->currentSource() : std::nullopt;
        // An unset is_local compares unequal to true, so such a source passes as not local.
        if (!found || found->is_local == true)
            co_return;
        SourceModel source = *found;
        // Tags or a snippet mean that the notebook has been described already, so a later trigger
        // asks for nothing.
        if (!m_state.item.tag_list.value_or(QStringList()).isEmpty() || !m_state.item.tags.value_or(QString()).trimmed().isEmpty())
            co_return;
        if (!m_state.item.snippet.value_or(QString()).trimmed().isEmpty())
            co_return;
        const qint64 now = WDayUtils::now();
        // Without a creation time the age is zero and the notebook counts as new.
        const qint64 created = m_state.item.created_time ? m_state.item.created_time->millisecondsSinceEpoch() : now;
        if (now - created > kTitleMaxAgeMs)
            co_return;

        const ConfigProviderExtension config = ConfigProviderExtension::inForce();
        if (isAudio(source)) {
            const qint64 seconds = co_await getLocalAudioDuration(source);
            if (!self)
                co_return;
            // The duration is in seconds and the configured limit in milliseconds, so 30 seconds
            // is compared as 30000. The transcript must also have at least 20 characters.
            if (seconds * 1000 < config.generateSnippetDuration() || lazyScript(source).length() < 20)
                co_return;
        } else if (isText(source) && !isPdfFile(source)) {
            // The stored length is preferred and the content is measured only without it. A text
            // of 99 characters is skipped and one of 100 goes on; PDF files are not held to this
            // limit.
            const qint64 length = source.payload && source.payload->text_length ? *source.payload->text_length
                                                                                 : source.content.value_or(QString()).length();
            if (length < 100)
                co_return;
        }

        std::optional<QString> content;
        QStringList urls;
        if (isAudio(source) || isText(source) || isWebsite(source) || isPdfFile(source)) {
            if (isPdfFile(source)) {
                const std::optional<QString> text = co_await getPdfFileContent(source);
                if (!self)
                    co_return;
                // Extracted text is sent only from 1000 characters up, and then at most the first
                // 5000: 800 characters send none, 12000 send 5000. The URLs are sent either way.
                if (text && text->length() >= 1000)
                    content = text->left(5000);
                urls.append(source.payload ? source.payload->remote_url.value_or(QString()) : QString());
            }
            // Also reached by a PDF file, which can therefore contribute both its remote URL and
            // its transcript URL.
            urls.append(transcriptStorageUrl(source).value_or(QString()));
        } else if (isImage(source)) {
            for (const SourceImage& image : lazySourceImages(source))
                urls.append(image.url.value_or(QString()));
        } else if (isYoutube(source)) {
            urls.append(source.payload ? source.payload->remote_url.value_or(QString()) : QString());
        }
        // The branches above append an empty string for a missing URL. Those are removed here, and
        // if nothing is left there is nothing to ask about.
        urls.removeIf([](const QString& url) { return url.trimmed().isEmpty(); });
        if (urls.isEmpty())
            co_return;

        FollowJson request = FollowJson::object();
        request["nid"] = source.nid ? FollowJson(*source.nid) : FollowJson(nullptr);
        request["sid"] = source.id ? FollowJson(*source.id) : FollowJson(nullptr);
        FollowJson list = FollowJson::array();
        for (const QString& url : std::as_const(urls))
            list.push_back(url.toStdString());
        request["urls"] = std::move(list);
        if (content)
            request["content"] = content->toStdString();
        request["check_cache"] = isPdf(source) || isImage(source);
        if (followTagEnabled()) {
            // The provider can be used without a null test, because followTagEnabled() has just
            // found it and nothing is awaited in between.
            const QStringList tags = SettingsProvider::find()->tags();
            if (!tags.isEmpty()) {
                FollowJson tagList = FollowJson::array();
                for (const QString& tag : tags)
                    tagList.push_back(tag.toStdString());
                request["tags"] = std::move(tagList);
            }
        }
        if (m_state.item.title)
            request["title"] = m_state.item.title->toStdString();

        // One answer is kept per notebook, so pages of the same notebook share it. Notebooks
        // without an id share the key "0".
        const QString cacheKey = QString::number(m_state.item.id.value_or(0));
        FollowJson answer;
        // A cached or running request is used if there is one. createTitle is called only in the
        // other branch, so joining sends nothing new.
        if (std::optional<QCoro::Task<FollowJson>> shared = followTitleCache().getAsync(cacheKey))
            answer = co_await std::move(*shared);
        else
            answer = co_await followTitleCache().setAsync(cacheKey, NotebookApis::createTitle(std::move(request)));
        // The page may have closed while waiting, and an answer that is not an object leaves the
        // notebook unchanged.
        if (!self || !answer.is_object())
            co_return;

        // Copied before the first change, because updateLocale needs the notebook both as it was
        // and as it is now.
        const NotebookModel old = m_state.item;
        // The title is replaced only when the answer has one, while missing tags or a missing
        // snippet clear the old value.
        if (const std::optional<QString> title = followText(answer, "title"))
            m_state.item.title = *title;
        const auto tags = answer.find("tags");
        if (tags != answer.end() && tags->is_array())
            NotebookModelExtension::setTagList(m_state.item, followTexts(*tags));
        else {
            m_state.item.tag_list.reset();
            m_state.item.tags.reset();
        }
        m_state.item.snippet = followText(answer, "snippet");
        const auto suggestions = answer.find("suggestions");
        // An empty list of suggestions does not replace those the notebook already has.
        if (suggestions != answer.end() && suggestions->is_array() && !suggestions->empty())
            NotebookModelExtension::setSuggestions(m_state.item, followTexts(*suggestions));
        if (NotebookProvider* notebooks = NotebookProvider::find()) {
            const NotebookModel stored = co_await notebooks->updateLocale(old, m_state.item);
            Q_UNUSED(stored);
            if (!self)
                co_return;
        }
        // Sent after the store has been updated, or directly when there is no store, so the page
        // redraws and listeners receive the new title.
        emit changed();
        WEventEmitterExtension::emitUpdateNotebookTitle(m_state.item);
    } catch (...) {
        // The notebook stays as it was; the next trigger asks again.
    }
}
