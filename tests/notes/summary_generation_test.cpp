/*
 * Drives SummaryGeneration against a scripted server and follows a note from loading through
 * creating to a save or an error. start() builds a controller, records its statuses and submits;
 * closed() waits for the request to end and saved() for the note to be stored, which can come
 * later. Stop delay, stall and watchdog run on WUiClock, moved by hand, while frames arrive
 * through the event loop. Tests therefore wait for a status before moving the clock, whenever the
 * order of text and time matters. A script has to be set before start(), because that submits at
 * once.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "note_generation_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_i18n.h"

#include <QSignalSpy>

using namespace notegentest;

namespace {

class SummaryGenerationTest : public NoteGenerationFixture {
protected:
    // A controller for a new meeting note, with the statuses it passed through.
    SummaryGeneration* start(Json request = meetingRequest(), NoteModel note = newMeetingNote())
    {
        // Each call adds a controller and repoints `generation`; earlier ones stay alive under
        // `owner`.
        generation = new SummaryGeneration(std::move(note), &owner);
        // Connected before submit, so that the first status is recorded too.
        QObject::connect(generation, &SummaryGeneration::changed, generation, [this] {
            const QString status = statusOf(generation->currentItem());
            // Repeats in a row are dropped: loading, loading, creating is kept as two entries.
            if (statuses.isEmpty() || statuses.last() != status)
                statuses << status;
        });
        generation->submit(std::move(request));
        return generation;
    }
    bool closed() const
    {
        return waitUntil([this] { return !generation->isRequesting(); });
    }
    bool saved() const
    {
        // An unset ws counts as false. A refused save passes as well, since the note then carries
        // a negative local id.
        return waitUntil([this] { return !generation->currentItem().ws.value_or(false) && generation->currentItem().id; });
    }

    // As a member of the derived class it is destroyed before the members of the base fixture, and
    // it takes the remaining controllers with it.
    QObject owner;
    SummaryGeneration* generation = nullptr;
    QStringList statuses;
};

} // namespace

TEST_F(SummaryGenerationTest, StreamsTheTextSavesANewNoteOnceAndCountsIt)
{
    script(WsScript().data(QStringLiteral("Hello")).data(QStringLiteral(" brave world")).done().closeFrame());
    QStringList pieces;
    start();
    // Connecting after start() loses no piece, because frames are delivered only once the event
    // loop runs.
    QObject::connect(generation, &SummaryGeneration::pieceAppended, [&](const QString& piece) { pieces << piece; });
    EXPECT_EQ(statusOf(generation->currentItem()), QStringLiteral("loading"));
    EXPECT_TRUE(generation->isStreaming());
    ASSERT_TRUE(saved());

    EXPECT_EQ(pieces.join(QString()), QStringLiteral("Hello brave world"));
    // The server sends two data frames, so more than two pieces can only come from splitting them.
    EXPECT_GT(pieces.size(), 2); // cut into pieces, not handed on whole
    // Only the first two entries are compared; what follows them is left open.
    EXPECT_EQ(statuses.mid(0, 2), (QStringList { QStringLiteral("loading"), QStringLiteral("creating") }));
    EXPECT_FALSE(generation->isStreaming());
    EXPECT_FALSE(generation->showStop());
    EXPECT_EQ(answerOf(generation->currentItem()), QStringLiteral("Hello brave world"));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().id, generation->currentItem().id);
    EXPECT_EQ(NoteProvider::storeKey(provider->list().first()), NoteProvider::storeKey(added.first()));
    // The counter may be written after the note is saved, so it is waited for.
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::processCount() == 1; }));
    // "v" goes out as 3 whatever the caller put there.
    EXPECT_EQ(server.last(QStringLiteral("/ws/zub_summary")).json.value("v", 0), 3);
}

// How a stream that does not end normally leaves the note, and whether anything is saved.
TEST_F(SummaryGenerationTest, StreamEndingsTable)
{
    struct Case {
        const char* name;
        WsScript script;
        qint64 watchdogMs;
        bool failPost;
        // 0 nothing, 1 stop before any text, 2 wait for text then run the 8 s stall, 3 stop before
        // the connection is up, 4 let two silent watchdog periods pass once the request is out
        int action;
        // Empty is the status of a note whose text was kept, even if the server refused it.
        QString status;
        // Left empty, the message is not checked.
        QString message;
        // Creations expected, and also the growth expected in `added` and in the process count.
        // The retry after a refused post is not included.
        int posts;
    };
    // A watchdog of 120000 ms stays out of the way of rows that move the clock by at most 8000.
    // The rows also set two endings apart: a stall after text keeps and saves the text, while an
    // error frame after text saves nothing.
    const QList<Case> cases = {
        { "stop before text", WsScript().silence(), 120000, false, 1, QStringLiteral("error"),
            wTr(Msg::commonCancelled), 0 },
        { "stop before the connection", WsScript().silence(), 120000, false, 3, QStringLiteral("error"),
            wTr(Msg::commonCancelled), 0 },
        { "error frame first", WsScript().error(-3, QStringLiteral("quota used up")), 120000, false, 0,
            QStringLiteral("error"), QStringLiteral("quota used up"), 0 },
        { "silence, short watchdog", WsScript().silence(), 40, false, 4, QStringLiteral("error"),
            wTr(Msg::commonRequestTimeoutErrorDescription), 0 },
        { "stall after text", WsScript().data(QStringLiteral("Partial")).silence(), 120000, false, 2, QString(), {},
            1 },
        { "error after text", WsScript().data(QStringLiteral("Partial")).error(-3, QStringLiteral("broke off")), 120000,
            false, 0, QStringLiteral("error"), QStringLiteral("broke off"), 0 },
        { "post fails", WsScript().data(QStringLiteral("Kept here")).done(), 120000, true, 0, QString(), {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one server, so requests and scripts of the previous row would spoil the
        // counts.
        server.clearLog();
        server.clearScripts();
        if (c.failPost)
            server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_notes"), Scripted::http(500));
        // The timing is shared between controllers, so each row sets its own value before it
        // starts one.
        SummaryGeneration::timing().watchdogMs = c.watchdogMs;
        added.clear();
        // The count carries on from row to row, which is why only the difference is compared.
        const qint64 countBefore = WStorageUtils::processCount();
        script(c.script);
        start();
        if (c.action == 1) {
            ASSERT_TRUE(requestArrived());
            ASSERT_TRUE(waitUntil([&] { return server.openWebSockets() == 1; }));
            // One second without text is what brings up Stop.
            WUiClock::instance().advance(1000);
            EXPECT_TRUE(generation->showStop());
            // The canceller arrives right after the request went out.
            ASSERT_TRUE(waitUntil([&] {
                generation->stopByUser();
                return !generation->isRequesting();
            }));
        }
        // No waiting comes first, so the stop lands before the event loop could complete the
        // connection.
        if (c.action == 3)
            generation->stopByUser();
        if (c.action == 4) {
            ASSERT_TRUE(requestArrived());
            // One silent period of 40 ms leaves the request open; the second, at 80 ms in total,
            // ends it.
            WUiClock::instance().advance(c.watchdogMs);
            EXPECT_TRUE(generation->isRequesting());
            WUiClock::instance().advance(c.watchdogMs);
        }
        if (c.action == 2) {
            ASSERT_TRUE(waitUntil([&] { return statusOf(generation->currentItem()) == QStringLiteral("creating"); }));
            // The text is already in, so the stall timer is running: 7999 ms keeps the request
            // open and one more closes it.
            WUiClock::instance().advance(7999);
            EXPECT_TRUE(generation->isRequesting());
            WUiClock::instance().advance(1);
        }
        ASSERT_TRUE(closed());
        if (c.posts) {
            ASSERT_TRUE(saved());
        }
        // Gives a surplus post or signal the chance to show up before the counts are taken.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        const NoteModel& note = generation->currentItem();
        EXPECT_EQ(statusOf(note), c.status);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(note.error_message.value_or(QString()), c.message);
        }
        // The note store tries a refused creation once more.
        EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), c.failPost ? 2 : c.posts);
        EXPECT_EQ(added.size(), c.posts);
        EXPECT_EQ(WStorageUtils::processCount() - countBefore, c.posts);
        if (c.failPost) {
            ASSERT_TRUE(note.key);
            // Without an id from the server the note keeps a local one, the negated key: key 12
            // would give id -12.
            EXPECT_EQ(*note.id, -*note.key);
            EXPECT_EQ(answerOf(note), QStringLiteral("Kept here"));
        }
        server.clearScripts();
        // The result is not asserted. The wait lets the old socket close, since the next row may
        // wait for exactly one open socket.
        waitUntil([this] { return server.openWebSockets() == 0; });
    }
}

TEST_F(SummaryGenerationTest, StopShowsOnlyWhenTheFirstPieceComesAfterOneSecond)
{
    // The first piece before the second: no Stop ever.
    script(WsScript().data(QStringLiteral("Quick")).silence());
    start();
    ASSERT_TRUE(waitUntil([&] { return statusOf(generation->currentItem()) == QStringLiteral("creating"); }));
    // The text arrived with the clock still at its starting point, so passing the one-second mark
    // afterwards no longer brings up Stop.
    WUiClock::instance().advance(1000);
    EXPECT_FALSE(generation->showStop());
    // Once text has arrived a stop keeps it and saves the note, unlike a stop before any text,
    // which ends in an error.
    generation->stopByUser();
    ASSERT_TRUE(saved());
    waitUntil([this] { return server.openWebSockets() == 0; });

    // The first piece after the second: Stop shows and stays while text arrives, until the close.
    script(WsScript().data(QStringLiteral("Late")).silence());
    start();
    // The clock moves before the test waits for text, so the second is over when the first piece
    // is seen.
    WUiClock::instance().advance(1000);
    EXPECT_TRUE(generation->showStop());
    ASSERT_TRUE(waitUntil([&] { return statusOf(generation->currentItem()) == QStringLiteral("creating"); }));
    EXPECT_TRUE(generation->showStop());
    generation->stopByUser();
    // Checked without running the event loop: Stop disappears within the call itself.
    EXPECT_FALSE(generation->showStop());
    ASSERT_TRUE(saved());
    EXPECT_EQ(answerOf(generation->currentItem()), QStringLiteral("Late"));
}

TEST_F(SummaryGenerationTest, ARegenerateRightAfterAStopRunsToItsEnd)
{
    // The silence keeps the stream open after its text, so it is the stop that ends it.
    script(WsScript().data(QStringLiteral("First")).silence());
    start();
    ASSERT_TRUE(waitUntil([&] { return statusOf(generation->currentItem()) == QStringLiteral("creating"); }));
    generation->stopByUser();
    EXPECT_FALSE(generation->isRequesting());

    // At once, while the first save still waits for the server.
    script(WsScript().data(QStringLiteral("Second")).pause(50).data(QStringLiteral(" take")).done());
    generation->releaseOnce();
    // Accepted on the same controller because the stop has already ended the first request; during
    // a running one the call would send nothing.
    generation->submit(meetingRequest());
    EXPECT_TRUE(generation->isRequesting());
    // Nothing left of the first stream stops the second: not its stall timer, not its save.
    WUiClock::instance().advance(8000);
    ASSERT_TRUE(waitUntil([&] { return !generation->isRequesting(); }));
    ASSERT_TRUE(waitUntil([&] { return answerOf(generation->currentItem()).endsWith(QStringLiteral("take")); }));
    // Both runs write the same note: the first save creates it with a POST, the second updates it
    // by id with a PUT, so it is added once.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notes/") + QString::number(*generation->currentItem().id), "PUT") == 1; }));
    EXPECT_EQ(added.size(), 1);
}

TEST_F(SummaryGenerationTest, ASubmitWhileOneIsInFlightSendsNothing)
{
    script(WsScript().data(QStringLiteral("One")).silence());
    start();
    ASSERT_TRUE(requestArrived());
    generation->submit(meetingRequest());
    // Gives a second connection time to reach the server's log; otherwise a count of one would
    // prove little.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 1);
    generation->stopByUser();
    ASSERT_TRUE(saved());
}

TEST_F(SummaryGenerationTest, AReleasedControllerFinishesTheStreamAndSavesAsIfOpen)
{
    // The pause leaves a gap between the two texts, so the release falls while the stream is still
    // running.
    script(WsScript().data(QStringLiteral("Written ")).pause(30).data(QStringLiteral("after close")).done());
    start();
    // QPointer turns null when the controller is deleted. The raw `generation` pointer dangles
    // from then on, so the later checks read the server, `added` and the provider instead.
    QPointer<SummaryGeneration> watched(generation);
    ASSERT_TRUE(waitUntil([&] { return statusOf(generation->currentItem()) == QStringLiteral("creating"); }));
    generation->release();
    // Without a parent the controller is no longer deleted by `owner` and has to go away by itself
    // when its work is done.
    EXPECT_EQ(generation->parent(), nullptr);
    ASSERT_TRUE(pageGone(watched));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    ASSERT_EQ(added.size(), 1);
    NoteModel stored = provider->list().first();
    EXPECT_EQ(answerOf(stored), QStringLiteral("Written after close"));
    EXPECT_EQ(WStorageUtils::processCount(), 1);
}
