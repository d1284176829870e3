/*
 * Seeds the library with one local sample notebook and later keeps the addresses of its recording
 * usable. `run` is the entry: it asks `isDue` and then either hands over to `mend` or stores the
 * notebook, its source, the notes and a chat record, in that order, because the later records
 * carry the id the stored notebook received. The builder methods only assemble models and write to
 * no store. Addresses are derived from the deployment's web host and stay unset without one, so a
 * sample can be complete on the device while its media addresses still wait for `mend`.
 */
#include "shell/home/home_setup_notebook.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/config/deployment_settings.h"
#include "data/extensions/note_stat.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "shell/services/chat_services.h"
#include "shell/services/note_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

std::string setupText(QLatin1StringView key) { return wTr(key).toStdString(); }

QString setupDump(const Json& json) { return QString::fromStdString(json.dump()); }

WDateTime setupTime(qint64 ms) { return WDateTime::fromMillisecondsSinceEpoch(ms); }

// The note carries no times: `run` stamps each one just before it is stored. `content` is kept as
// JSON text, so whatever structure is passed in is serialized here.
NoteModel setupNote(qint64 nid, const QString& title, qint64 stat, const Json& content)
{
    NoteModel note;
    note.nid = nid;
    note.is_local = true;
    note.title = title;
    note.stat = stat;
    note.content = setupDump(content);
    return note;
}

const DeploymentSettings& setupDeployment()
{
    // The environment may hold no deployment; the shared instance then answers, so callers get a
    // reference in either case.
    const DeploymentSettings* settings = ConfigEnvironment::global().deployment;
    return settings ? *settings : DeploymentSettings::instance();
}

// An address under the deployment's web host; none without one, since a bare path plays and
// loads nothing.
std::optional<QString> setupAddress(const QString& path)
{
    // Asked anew on each call, so an address follows the host in force at that moment. A sample
    // built while the host was empty can therefore get its addresses on a later start.
    const QString host = setupDeployment().webHost();
    if (host.isEmpty())
        return std::nullopt;
    return host + path;
}

} // namespace

bool HomeSetupNotebook::isDue()
{
    if (WStorageUtils::getBool(QStringLiteral("has_setup")).value_or(false))
        return false;
    // Without a user provider the account has no say, and the answer rests on the preference and
    // the library alone.
    if (const WUserProvider* users = WUserProvider::find(); users && users->hasSetup())
        return false;
    // A missing `is_local` counts as false and a missing `stat` as 0, so plain notebooks do not
    // block the sample. The sample itself is built as local: once it is listed, a run that failed
    // halfway is not repeated, even though the preference was never set.
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
        if (notebook.is_local.value_or(false) || notebook.stat.value_or(0) < 0)
            return false;
    return true;
}

std::optional<QString> HomeSetupNotebook::audioUrl() { return setupAddress(QStringLiteral("/setup/notebook0.mp3")); }

std::optional<QString> HomeSetupNotebook::transcriptUrl()
{
    return setupAddress(QStringLiteral("/setup/notebook0.txt"));
}

bool HomeSetupNotebook::isUsableAddress(const std::optional<QString>& address)
{
    if (!address)
        return false;
    const QUrl url(*address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool HomeSetupNotebook::isSampleSource(const SourceModel& source)
{
    // All three marks are needed, and a missing `stat` or `type` compares unequal. `mend`
    // overwrites addresses on the strength of this test, so loosening it would let other uploaded
    // audio be changed.
    return source.is_local.value_or(false) && source.stat == kSourceStat
        && source.type == QLatin1String(SourceTypes::uploadedAudio2);
}

QCoro::Task<void> HomeSetupNotebook::mend()
{
    // Without a web host there is nothing better to write, so the stored samples stay as they are.
    if (!audioUrl())
        co_return;
    std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    // Each `source` is a copy: the edits below reach the store only through `updateLocal`.
    for (SourceModel source : sources->list()) {
        if (!isSampleSource(source))
            continue;
        // A source without a payload starts from an empty one, whose unset addresses fail the
        // check below and get filled.
        SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
        // Both addresses must be usable to skip the source; if one is not, both are written again.
        // A usable address stays even when the host has changed since, and a mended sample costs
        // no further write on later starts.
        if (isUsableAddress(payload.public_url) && isUsableAddress(payload.url))
            continue;
        payload.public_url = audioUrl();
        payload.url = transcriptUrl();
        source.payload = payload;
        QCoro::Task<SourceModel> updating = sources->updateLocal(std::move(source));
        co_await updating;
    }
}

QString HomeSetupNotebook::transcript()
{
    // Our own introduction, read by one speaker.
    static const char* const speaker = "Ostrel Guide";
    static const std::pair<int, const char*> segments[] = {
        { 0, "Welcome to Ostrel, your assistant for notes that write themselves." },
        { 5, "Press New and record a meeting, a lecture or a call; Ostrel writes the transcript while you listen." },
        { 15, "When the recording ends, choose a note: a summary, meeting minutes, a to-do list, a quiz or flash cards, "
              "or a template of your own." },
        { 32, "You can also bring in audio and video files, PDF documents, images, web pages and typed text. Every one of "
              "them becomes a source of the notebook, and the notes are written from all of its sources together." },
        { 62, "Ask the chat about a notebook and the answers point back to the places in your sources they come from. "
              "The chat with all notebooks searches your whole library." },
        { 87, "Notes can be exported as Markdown, PDF or text, turned into a podcast or slides, and shared as a web link." },
        { 109, "Keep notebooks in folders, tag them, pin the ones you need often, and find any of them with search." },
        { 129, "This notebook is an example: open its notes, try the quiz and the flash cards, and delete it when you are done." },
        { 144, "Now it is your turn. Press New and start your first recording." },
    };
    Json rows = Json::array();
    // The segments are listed by rising start second, and the rows keep that order.
    for (const auto& [start, text] : segments)
        rows.push_back(Json::array({ start, text, speaker }));
    return setupDump(rows);
}

NotebookModel HomeSetupNotebook::notebook(qint64 nowMs)
{
    // Ten seconds past `nowMs`, the same offset as in `source`, so both records share one time
    // when built from the same value: 1000 gives 11000 for each. The first note and the chat
    // record are stamped with `nowMs` itself.
    const qint64 t0 = nowMs + 10000;
    NotebookModel notebook;
    notebook.title = wTr(Msg::setupNotebookNotebook0Title);
    notebook.is_local = true;
    notebook.share_stat = 2;
    notebook.created_time = setupTime(t0);
    notebook.updated_time = setupTime(t0);
    return notebook;
}

SourceModel HomeSetupNotebook::source(qint64 nid, qint64 nowMs)
{
    const qint64 t0 = nowMs + 10000;
    SourceModel source;
    const WUserProvider* users = WUserProvider::find();
    // Falls back to -1 when there is no provider, no user or no id; the order of the tests keeps
    // each dereference behind its check.
    source.uid = users && users->user() && users->user()->id ? *users->user()->id : -1;
    source.nid = nid;
    source.stat = kSourceStat;
    source.is_local = true;
    source.title = wTr(Msg::setupNotebookNotebook0Title);
    source.type = QString::fromLatin1(SourceTypes::uploadedAudio2);
    // The transcript travels inside the record, so its text is there even when `transcriptUrl` has
    // no host to name and the payload's addresses stay unset.
    source.content = transcript();
    SourceModel::Payload payload;
    payload.is_sync = true;
    payload.public_url = audioUrl();
    payload.duration = kAudioSeconds;
    payload.url = transcriptUrl();
    payload.lang = QStringLiteral("en-US");
    source.payload = payload;
    source.created_time = setupTime(t0);
    source.updated_time = setupTime(t0);
    return source;
}

QList<NoteModel> HomeSetupNotebook::notes(qint64 nid)
{
    // The quiz and flash items in their stored form: a JSON text per item.
    const Json quizItem = Json::array({ setupText(Msg::setupNotebookNotebook0Note2Quesetion), 1,
        Json::array({ setupText(Msg::setupNotebookNotebook0Note2O0), setupText(Msg::setupNotebookNotebook0Note2O1),
            setupText(Msg::setupNotebookNotebook0Note2O2), setupText(Msg::setupNotebookNotebook0Note2O3) }) });
    // Each card is serialized on its own and `setupNote` serializes the array around them. A
    // reader has to parse twice: the outer text gives a list of strings, and each string gives a
    // [question, answer] pair.
    Json cards = Json::array();
    const std::pair<QLatin1StringView, QLatin1StringView> flash[] = {
        { Msg::setupNotebookNotebook0Note4Q0, Msg::setupNotebookNotebook0Note4A0 },
        { Msg::setupNotebookNotebook0Note4Q1, Msg::setupNotebookNotebook0Note4A1 },
        { Msg::setupNotebookNotebook0Note4Q2, Msg::setupNotebookNotebook0Note4A2 },
    };
    for (const auto& [question, answer] : flash)
        cards.push_back(Json::array({ setupText(question), setupText(answer) }).dump());
    // The nested braces build an object with one member, {"answer": "..."}, not an array of two
    // strings.
    auto answer = [](QLatin1StringView key) { return Json { { "answer", setupText(key) } }; };
    // The order decides the dates: `run` turns the position in this list into the note's time, so
    // the flash cards become the oldest and note 0 the newest.
    return {
        setupNote(nid, wTr(Msg::widgetsActionPopupFlashTitle), NoteStat::flash, cards),
        setupNote(nid, wTr(Msg::widgetsActionPopupQuizTitle), NoteStat::quiz, Json::array({ quizItem.dump() })),
        setupNote(nid, wTr(Msg::setupNotebookNotebook0Note3Title), NoteStat::customized,
            answer(Msg::setupNotebookNotebook0Note3Content)),
        setupNote(nid, wTr(Msg::setupNotebookNotebook0Note1Title), NoteStat::summary,
            answer(Msg::setupNotebookNotebook0Note1Content)),
        setupNote(nid, wTr(Msg::setupNotebookNotebook0Note0Title), NoteStat::summary,
            answer(Msg::setupNotebookNotebook0Note0Content)),
    };
}

ChatRecordModel HomeSetupNotebook::chat(qint64 nid, qint64 nowMs)
{
    ChatRecordModel record;
    record.nid = nid;
    record.input = wTr(Msg::setupNotebookNotebook0Chat0Title);
    Output output;
    output.answer = wTr(Msg::setupNotebookNotebook0Chat0Content);
    record.output = output;
    record.created_time = setupTime(nowMs);
    record.updated_time = setupTime(nowMs);
    return record;
}

QCoro::Task<void> HomeSetupNotebook::run()
{
    if (!isDue()) {
        co_await mend();
        co_return;
    }
    const qint64 now = WDayUtils::now();
    // The shared handles keep the four services alive over the waits below.
    std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    std::shared_ptr<NoteServices> noteStore = Services::shared<NoteServices>();
    std::shared_ptr<ChatServices> chatStore = Services::shared<ChatServices>();
    WUiClock& clock = WUiClock::instance();

    QCoro::Task<NotebookModel> adding = notebooks->add(notebook(now));
    const NotebookModel stored = co_await adding;
    // The id comes from the stored notebook, since the built one has none; -1 stands in if the
    // store gave none.
    const qint64 nid = stored.id.value_or(-1);
    co_await sources->start(stored, false);
    QCoro::Task<SourceModel> addingSource = sources->add(source(nid, now));
    co_await addingSource;

    co_await noteStore->stop();
    co_await noteStore->start(stored, false, true);
    const QList<NoteModel> list = notes(nid);
    // The times depend on the position: the five notes get `now`, `now` + 100000 and so on up to
    // `now` + 400000 ms, however long the storing takes.
    for (qsizetype i = 0; i < list.size(); ++i) {
        NoteModel note = list.at(i);
        note.created_time = setupTime(now + i * kNoteSpacingMs);
        note.updated_time = note.created_time;
        QCoro::Task<NoteModel> addingNote = noteStore->add(std::move(note));
        co_await addingNote;
        co_await clock.delay(kStepPauseMs);
    }
    co_await noteStore->stop();

    co_await chatStore->startChat(stored);
    QCoro::Task<ChatRecordModel> addingChat = chatStore->addChatRecord(chat(nid, now), stored);
    co_await addingChat;
    co_await clock.delay(kStepPauseMs);
    co_await chatStore->stopChat();

    // The pauses add up to at least 900 ms before the flag is set: 5 x 50 for the notes, 50 after
    // the chat record and 600 here.
    co_await clock.delay(kSettlePauseMs);
    // Started without waiting, so a slow account update does not hold back the preference below.
    if (WUserProvider* users = WUserProvider::find())
        spawn(users->updateStatus(2), QStringLiteral("HomeSetupNotebook.status"));
    // Has to stay the last step: an exception in an awaited step above leaves the coroutine before
    // the flag is written.
    co_await WStorageUtils::putBool(QStringLiteral("has_setup"), true);
}
