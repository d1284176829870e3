/*
 * Checks what an open notebook page does by itself once notes and sources are there: it turns
 * cached rough notes into one worked-up note and asks the server for a title. The first fixture
 * stores notebook 101 with a finished recording, and its tests start the work through
 * initRoughNotes() or through app-wide events. The second calls updateTitle() and looks at the
 * request it sent, or at its absence. Results are read from the test server's log, the notes list
 * and the cache rows. Title state outlives a page, so the title tests clear it with
 * resetForTests() where a fresh request is wanted.
 */
#include "details_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "shell/startup/settings_provider.h"

#include "sources/files/source_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace detailstest {
namespace {

// The first source of notebook 101: a synced recording with its transcript.
const char* const kFinishedRecording = R"({"id": 11, "nid": 101, "type": "audio2", "title": "Rec",
    "payload": {"is_live": true, "is_sync": true, "duration": 25, "url": "source/transcript/t11.txt"},
    "audio_transcript": [{"start": 0, "speaker": "A", "content": "We agreed to ship the new planner on Friday."}]})";

class DetailsFollowUpTest : public DetailsFixture {
protected:
    void SetUp() override
    {
        // The server, the provider and the notes store used below come from the base fixture, so
        // its set-up has to run first.
        DetailsFixture::SetUp();
        model = notebook(101);
        // Created at the test clock's present, so the notebook has an age of zero when the page
        // opens.
        model.created_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs());
        server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
        await(provider->addToLocal(model));
        // Kept in a member because tests hand this same source to emitFinishTranscribe().
        first = addSource(kFinishedRecording);
        await(notes->start(model, false, false));
    }

    // Returns a copy of the first rough note in the list, so the result stays valid when the list
    // changes afterwards; nullopt if there is none.
    std::optional<NoteModel> roughNote() const
    {
        for (const NoteModel& note : notes->list())
            if (NoteModelExtension::isRoughNote(note))
                return note;
        return std::nullopt;
    }
    // A note without an answer reads as an empty string, so a comparison fails with a readable
    // difference.
    QString answerOf(NoteModel note) const { return NoteModelExtension::lazyData(note).answer.value_or(QString()); }
    // True once a rough note exists and has stopped loading, whether its answer is a result or the
    // text of an error. A missing note reads as false, so this can be waited on from before the
    // note is created.
    bool worked() const
    {
        std::optional<NoteModel> note = roughNote();
        return note && !NoteModelExtension::isNoteLoading(*note);
    }

    NotebookModel model;
    SourceModel first;
};

TEST_F(DetailsFollowUpTest, NoStoredRoughNotesSettleWithoutANote)
{
    SpyDetails* page = openPage(model);
    // Without a zub_rough_101 row there is nothing to send, yet the run must still end with the
    // rough notes settled.
    await(page->initRoughNotes());
    EXPECT_TRUE(page->roughNotesSettled());
    // This event is the other trigger for the same work. Coming after the notes have settled, it
    // must neither send a request nor create a note.
    WEventEmitterExtension::emitFinishTranscribe(first);
    // The queued work is run first; otherwise the two checks for absence could pass before
    // anything had a chance to happen.
    kittest::drainEvents();
    EXPECT_FALSE(roughNote());
    EXPECT_EQ(count(QStringLiteral("/rest/zub_rough_notes")), 0);
}

TEST_F(DetailsFollowUpTest, RoughNotesBecomeOneWorkedUpNoteWhenBothTriggersMeet)
{
    // The spaces around the text are part of the test: both the request and the stored note are
    // expected to hold the trimmed "buy milk".
    putCache(QStringLiteral("zub_rough_101"), QStringLiteral("  buy milk  "));
    SpyDetails* page = openPage(model);
    // Notes loaded and the first source's transcription ending at once.
    spawn(page->initRoughNotes(), QStringLiteral("test"));
    // spawn() does not wait for initRoughNotes(), so this event can arrive while the first trigger
    // is still under way. The single request and the single note checked below show that the two
    // triggers share one run.
    WEventEmitterExtension::emitFinishTranscribe(first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worked(); }));
    // The note finishing and the page settling are two conditions, and both have to hold before
    // the requests are counted.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->roughNotesSettled(); }));
    kittest::drainEvents();

    const QList<LoggedRequest> requests = server.requests(QStringLiteral("/rest/zub_rough_notes"), QStringLiteral("POST"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().json.value("type", Json()), Json("rough_notes"));
    EXPECT_EQ(requests.first().json.value("nid", Json()), Json(101));
    EXPECT_EQ(requests.first().json.value("rough_notes", Json()), Json("buy milk"));
    EXPECT_EQ(count(QStringLiteral("/rest/zub_notes")), 1);
    int roughNotes = 0;
    for (const NoteModel& note : notes->list())
        roughNotes += NoteModelExtension::isRoughNote(note) ? 1 : 0;
    EXPECT_EQ(roughNotes, 1);
    NoteModel note = *roughNote();
    EXPECT_EQ(note.title, QStringLiteral("Rough notes"));
    EXPECT_EQ(NoteModelExtension::lazyData(note).note, QStringLiteral("buy milk"));
    EXPECT_EQ(answerOf(note), QStringLiteral("## Notes\n\nbuy milk"));
    // The path ends in the id the note got when it was stored, so it can be built only once the
    // note exists.
    const QString updated = QStringLiteral("/rest/zub_notes/") + QString::number(*note.id);
    // The answer shows in the local list before the server has the update, hence the wait for one
    // PUT.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(updated, QStringLiteral("PUT")) == 1; }));
    EXPECT_TRUE(server.last(updated, QStringLiteral("PUT")).json.contains("content"));
    // The cached text is removed once it has been worked up. With no row left, a later opening
    // finds no rough notes to send again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !cacheRow(QStringLiteral("zub_rough_101")); }));
}

TEST_F(DetailsFollowUpTest, AFailedRequestIsLoggedAndItsTextBecomesTheAnswer)
{
    putCache(QStringLiteral("zub_rough_101"), QStringLiteral("buy milk"));
    // The POST fails with this message, which must then end the loading state and take the place
    // of the answer, so the user sees why nothing came.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_rough_notes"), Scripted::apiError(9, QStringLiteral("rough notes are down")));
    SpyDetails* page = openPage(model);
    // Capturing has to begin before the run, because the failure is logged while initRoughNotes()
    // is being awaited.
    testsupport::StderrCapture log;
    await(page->initRoughNotes());
    kittest::drainEvents();
    // The run was awaited, so the note has to be finished by now and one check is enough. It also
    // guards the dereference of roughNote() below.
    ASSERT_TRUE(worked());
    NoteModel note = *roughNote();
    EXPECT_EQ(answerOf(note), QStringLiteral("rough notes are down"));
    // The log line is expected in development builds only; in others just the answer is checked.
    if (WLogger::developmentBuild()) {
        EXPECT_TRUE(log.text().contains(QStringLiteral("[DetailsPage] updateRoughNote(%1): rough notes are down").arg(*note.id)))
            << log.text().toStdString();
    }
}

TEST_F(DetailsFollowUpTest, AnAnswerAfterClosingWaitsForTheNextOpening)
{
    putCache(QStringLiteral("zub_rough_101"), QStringLiteral("buy milk"));
    SpyDetails* page = openPage(model);
    // Closing the page inside the handler fixes the order: the request has been sent, the page is
    // closed, and only then does the reply go out.
    server.setHandler(QStringLiteral("POST"), QStringLiteral("/rest/zub_rough_notes"), [&](const LoggedRequest&) {
        closePage(page);
        return testserver::Reply::ok({ { "output", "Worked up" } });
    });
    spawn(page->initRoughNotes(), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(QStringLiteral("/rest/zub_rough_notes")) == 1; }));
    NoteModel loading;
    // The note is read from the store of notebook 101 rather than from the list in memory. The
    // loop keeps the last note it meets, which is the rough note, as this test stores no other.
    for (const NoteModel& note : await(NoteProvider::makeStore(101)->getAll()))
        loading = note;
    ASSERT_TRUE(loading.id);
    // The late answer is kept under the ids of both notebook and note, for example
    // zub_rough_101_output_7 for note 7, so the next opening can match it to the note that is
    // still loading.
    const QString answerKey = QStringLiteral("zub_rough_101_output_%1").arg(*loading.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cacheRow(answerKey).has_value(); }));
    EXPECT_EQ(cacheRow(answerKey), QStringLiteral("Worked up"));

    // The next opening completes the note from the row.
    await(notes->start(model, false, true));
    // After the store is started again the note is still loading: the late answer went into the
    // cache row and left the note itself alone.
    std::optional<NoteModel> reopened = roughNote();
    ASSERT_TRUE(reopened && NoteModelExtension::isNoteLoading(*reopened));
    SpyDetails* again = openPage(model);
    // The event tells the reopened page that its notes are loaded. The clock is then moved on by
    // hand so that delayed work gets its turn.
    WEventEmitterExtension::emitInitializedNotes(notes->list());
    advance(1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worked(); }));
    EXPECT_EQ(answerOf(*roughNote()), QStringLiteral("Worked up"));
    // Still the one request of the first opening, so the answer came from the row and was not
    // asked for again.
    EXPECT_EQ(count(QStringLiteral("/rest/zub_rough_notes")), 1);
    EXPECT_TRUE(again->roughNotesSettled());
}

// --- The automatic title.

struct TitleCase {
    const char* name;
    // Subtracted from the test clock's present to get the notebook's creation time.
    qint64 ageMs;
    // JSON without ids: titleRequest() sets nid and id itself.
    const char* source;
    // What the table test expects; titleRequest() does not read it.
    bool asks;
    // Text to put into the cache for a PDF source before the page asks; left out, no row is
    // written.
    std::optional<QString> pdfText {};
};

class DetailsTitleTest : public DetailsFixture {
protected:
    // `seconds` of sound where a recording named `name` keeps its audio.
    static bool makeAudio(const QString& name, int seconds)
    {
        SourceModel source;
        // The payload is optional and has to exist before its file_name can be set.
        source.payload = SourceModel::Payload {};
        source.payload->file_name = name;
        const QString path = SourceTraits::getLocalAudioPath(source);
        // ffmpeg does not create missing folders, so the target's folder is made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess ffmpeg;
        // The -y option overwrites a file left by an earlier run, and -nostdin keeps ffmpeg from
        // reading the test's input.
        ffmpeg.start(QStringLiteral("ffmpeg"), { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-c:a", "aac", path });
        // Waits without a time limit. If ffmpeg cannot be started this returns false, and the
        // ASSERT_TRUE around the call ends the test.
        return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
    }

    // The title request the notebook's page sends for its first source, if any.
    std::optional<Json> titleRequest(const TitleCase& c, qint64 id)
    {
        // Title state is shared between pages, so it is cleared to keep an earlier case from
        // deciding this one.
        DetailsController::resetForTests();
        NotebookModel model = notebook(id);
        model.created_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs() - c.ageMs);
        await(provider->addToLocal(model));
        SourceModel source = SourceModel::fromJson(Json::parse(c.source));
        source.nid = id;
        // Ties the source to its notebook: notebook 201 gets source 2010, which the table test
        // expects as "sid".
        source.id = id * 10;
        await(sources->addToLocal(source));
        // The row carries the notebook's id and not the source's: source_pdf2_208 goes with source
        // 2080.
        if (c.pdfText)
            putCache(QStringLiteral("source_pdf2_%1").arg(id), *c.pdfText);
        sources->setCurrentNotebook(model, false);
        SpyDetails page({ .notebook = model }, host);
        // The log keeps the requests of earlier cases, so a new one shows only as growth over this
        // number. Without growth, last() would return an earlier case's request.
        const int before = count(QStringLiteral("/rest/zub_title"));
        await(page.updateTitle());
        const QList<LoggedRequest> sent = server.requests(QStringLiteral("/rest/zub_title"), QStringLiteral("POST"));
        if (sent.size() == before)
            return std::nullopt;
        return sent.last().json;
    }
};

TEST_F(DetailsTitleTest, BoundariesOfAgeLengthAndDuration)
{
    const char* text100 = R"({"type": "text2", "payload": {"url": "source/text/t.txt", "text_length": 100}})";
    const char* text99 = R"({"type": "text2", "payload": {"url": "source/text/t.txt", "text_length": 99}})";
    // The payloads give no duration, so the length has to be measured from a real file.
    ASSERT_TRUE(makeAudio(QStringLiteral("a20.m4a"), 20));
    ASSERT_TRUE(makeAudio(QStringLiteral("a19.m4a"), 19));
    const char* audio20 = R"({"type": "audio2", "payload": {"file_name": "a20.m4a", "url": "source/t.txt", "is_sync": true},
        "audio_transcript": [{"start": 0, "speaker": "A", "content": "twenty characters ok"}]})";
    const char* audio19 = R"({"type": "audio2", "payload": {"file_name": "a19.m4a", "url": "source/t.txt", "is_sync": true},
        "audio_transcript": [{"start": 0, "speaker": "A", "content": "twenty characters ok"}]})";
    // The file is the one of 20 seconds, so the length passes and only the transcript's 19
    // characters can hold the request back.
    const char* audioShort = R"({"type": "audio2", "payload": {"file_name": "a20.m4a", "url": "source/t.txt", "is_sync": true},
        "audio_transcript": [{"start": 0, "speaker": "A", "content": "nineteen characters"}]})";
    const char* pdf = R"({"type": "pdf2", "payload": {"remote_url": "source/pdf2/f.pdf", "url": "source/pdf2/f.txt"}})";
    // 12 × 3600 × 1000 = 43,200,000 ms. A notebook of exactly this age still gets a title and one
    // a millisecond older does not, so the limit is inclusive.
    const qint64 twelveHours = 12LL * 3600 * 1000;
    // Cases come in pairs on either side of a limit, with the other conditions met, so a failure
    // points to one rule. For the PDFs the length decides only whether the text goes along. The
    // longer one is 5000 b followed by 1000 c, so a cut in the wrong place would show.
    const TitleCase cases[] = {
        { "12 h old", twelveHours, text100, true },
        { "12 h and 1 ms old", twelveHours + 1, text100, false },
        { "audio of 20 s", 0, audio20, true },
        { "audio of 19 s", 0, audio19, false },
        { "transcript under 20 characters", 0, audioShort, false },
        { "text of 100", 0, text100, true },
        { "text of 99", 0, text99, false },
        { "pdf of 999", 0, pdf, true, QString(999, QLatin1Char('a')) },
        { "pdf of 6000", 0, pdf, true, QString(5000, QLatin1Char('b')) + QString(1000, QLatin1Char('c')) },
    };
    qint64 id = 201;
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is raised as it is passed, so the checks below use id - 1: the first case runs
        // with 201 while id already holds 202.
        const std::optional<Json> request = titleRequest(c, id++);
        ASSERT_EQ(request.has_value(), c.asks);
        if (!request)
            continue;
        EXPECT_EQ(request->value("nid", Json()), Json(id - 1));
        EXPECT_EQ(request->value("sid", Json()), Json((id - 1) * 10));
        EXPECT_FALSE(request->contains("tags"));
        EXPECT_FALSE(request->contains("title"));
        if (c.pdfText) {
            EXPECT_EQ(request->value("check_cache", Json()), Json(true));
            EXPECT_EQ(request->value("urls", Json()), Json({ "source/pdf2/f.pdf", "source/pdf2/f.txt" }));
            // The text of 999 characters stays out and the request carries only the urls. The one
            // of 6000 is cut to its first 5000, which are all b.
            if (c.pdfText->size() < 1000)
                EXPECT_FALSE(request->contains("content"));
            else
                EXPECT_EQ(request->value("content", Json()), Json(std::string(5000, 'b')));
        } else {
            EXPECT_EQ(request->value("check_cache", Json()), Json(false));
        }
    }
}

TEST_F(DetailsTitleTest, HashtagsAreSentOnlyWhileSwitchedOn)
{
    const char* text = R"({"type": "text2", "payload": {"url": "source/text/t.txt", "text_length": 400}})";
    SettingsProvider settings;
    // The page finds the settings through WKeys, so they are mounted before the first request.
    // They are unmounted at the end because the provider lives on this test's stack.
    WKeys::instance().mount(&settings);
    settings.setSettings(SettingsModel::fromJson({ { "data", { { "tags", { "work", "home" } }, { "tag_enabled", false } } } }));
    // The result is dereferenced unchecked: a new notebook with a text of 400 characters is within
    // the limits, so a request is expected. The tags are the same in both runs and only
    // tag_enabled differs.
    EXPECT_FALSE(titleRequest({ "off", 0, text, true }, 301)->contains("tags"));
    settings.setSettings(SettingsModel::fromJson({ { "data", { { "tags", { "work", "home" } }, { "tag_enabled", true } } } }));
    EXPECT_EQ(titleRequest({ "on", 0, text, true }, 302)->value("tags", Json()), Json({ "work", "home" }));
    WKeys::instance().unmount(&settings);
}

TEST_F(DetailsTitleTest, TheAnswerIsLaidOverTheWorkingCopyAndStoredLocally)
{
    NotebookModel model = notebook(401, QStringLiteral("Old"));
    model.created_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs());
    server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
    await(provider->addToLocal(model));
    addSource(R"({"id": 4010, "nid": 401, "type": "text2", "payload": {"url": "source/t.txt", "text_length": 400}})");
    sources->setCurrentNotebook(model, false);
    // The handler captures this by reference, so assigning to it later changes the server's reply
    // without a new handler.
    Json answer = { { "tags", "not a list" } };
    server.setHandler(QStringLiteral("POST"), QStringLiteral("/rest/zub_title"), [&](const LoggedRequest&) { return testserver::Reply::ok(answer); });
    QList<NotebookModel> announced;
    // The emitter is a singleton that outlives the test, so the connection is kept and cut before
    // the announced list goes away.
    const QMetaObject::Connection listening = QObject::connect(&WEventEmitterExtension::instance(),
        &WEventEmitterExtension::updatedNotebookTitle, [&](const NotebookModel& n) { announced.append(n); });

    SpyDetails page({ .notebook = model }, host);
    await(page.updateTitle());
    EXPECT_EQ(page.item().title, QStringLiteral("Old")); // no "title": kept
    EXPECT_FALSE(page.item().snippet); // no "snippet": none
    EXPECT_FALSE(page.item().tags); // not a list: none
    // Within the hour the cached answer serves a second trigger.
    await(page.updateTitle());
    EXPECT_EQ(count(QStringLiteral("/rest/zub_title")), 1);

    // Drops the cached answer, so the next trigger reaches the server again and gets the complete
    // reply.
    DetailsController::resetForTests();
    answer = { { "title", "New" }, { "snippet", "S" }, { "tags", { "a", "b" } }, { "suggestions", { "q1" } } };
    await(page.updateTitle());
    EXPECT_EQ(page.item().title, QStringLiteral("New"));
    EXPECT_EQ(page.item().snippet, QStringLiteral("S"));
    // The reply's list is joined with commas for the notebook's text field: "a" and "b" become
    // "a,b".
    EXPECT_EQ(page.item().tags, QStringLiteral("a,b"));
    EXPECT_EQ(page.item().suggestion_list, QStringList { QStringLiteral("q1") });
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last().title, QStringLiteral("New"));
    EXPECT_EQ(provider->list().first().title, QStringLiteral("New"));
    EXPECT_EQ(stored().first().title, QStringLiteral("New"));
    // The title is laid over the local copies only; the page sends no update of the notebook.
    EXPECT_EQ(count(QStringLiteral("/rest/zub_notebook/401"), QStringLiteral("PUT")), 0);
    // Filled tags and snippet stop further requests.
    DetailsController::resetForTests();
    await(page.updateTitle());
    // Two in all: the first one and the one after the reset. The cached answer was cleared just
    // before, so it is the filled fields that stop a third.
    EXPECT_EQ(count(QStringLiteral("/rest/zub_title")), 2);
    QObject::disconnect(listening);
}

} // namespace
} // namespace detailstest
