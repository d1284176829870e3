/*
 * Drives method and event channels through a LocalMessenger, whose host side and app side are the
 * two ends of one connection. A handler is set on a channel name at one end and reached by the
 * same name from the other end, and the answer comes back through the event loop. A test that
 * expects an answer therefore has to spin the loop before it reads what a callback stored. The
 * callbacks write to locals by reference, so those locals must outlive the wait.
 */
#include "engine/event_channel.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCborMap>
#include <QThread>

#include <optional>

using namespace engine;
using testsupport::waitUntil;

namespace {

// Turns the asynchronous call into a blocking one by spinning the event loop until the reply
// callback has stored a response. The result is empty when the wait ends without a reply, so
// callers assert on it before they dereference it.
std::optional<MethodResponse> call(BinaryMessenger& from, const QString& channel, const QString& method,
                                   const QCborValue& args = {})
{
    std::optional<MethodResponse> response;
    // The channel object is a temporary that is gone before the wait starts, so neither the
    // pending reply nor a handler set this way may depend on its lifetime.
    MethodChannel(&from, channel).invokeMethod(method, args, [&](const MethodResponse& r) { response = r; });
    waitUntil([&] { return response.has_value(); });
    return response;
}

} // namespace

TEST(MethodChannel, RoundTripBothWays)
{
    LocalMessenger messenger;
    MethodChannel(&messenger.hostSide(), QStringLiteral("c"))
        .setMethodCallHandler([](const MethodCall& c, const MethodResult& r) {
            if (c.method == QLatin1String("echo"))
                r.success(c.arguments);
            else if (c.method == QLatin1String("fail"))
                r.error(QStringLiteral("bad"), QStringLiteral("it failed"), QCborMap{{QStringLiteral("x"), 1}});
            else
                r.notImplemented();
        });
    auto echoed = call(messenger.appSide(), QStringLiteral("c"), QStringLiteral("echo"), QCborMap{{QStringLiteral("k"), 2.0}});
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->kind, MethodResponse::Kind::Success);
    EXPECT_EQ(echoed->result[QStringLiteral("k")].toDouble(), 2.0);

    auto failed = call(messenger.appSide(), QStringLiteral("c"), QStringLiteral("fail"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, MethodResponse::Kind::Error);
    EXPECT_EQ(failed->code, QStringLiteral("bad"));
    EXPECT_EQ(failed->details[QStringLiteral("x")].toInteger(), 1);

    // The library can serve the host too; the two ends keep separate handlers.
    MethodChannel(&messenger.appSide(), QStringLiteral("c"))
        .setMethodCallHandler([](const MethodCall&, const MethodResult& r) { r.success(QStringLiteral("from app")); });
    // The host's own handler knows neither "echo" nor "fail" in this call and would answer
    // notImplemented, so the text "from app" proves that the call crossed to the other end.
    auto reverse = call(messenger.hostSide(), QStringLiteral("c"), QStringLiteral("any"));
    ASSERT_TRUE(reverse);
    EXPECT_EQ(reverse->result.toString(), QStringLiteral("from app"));
}

TEST(MethodChannel, UnhandledCallsReportNotImplementedInsteadOfHanging)
{
    LocalMessenger messenger;
    // No handler at all on the channel.
    auto none = call(messenger.appSide(), QStringLiteral("nobody"), QStringLiteral("m"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, MethodResponse::Kind::NotImplemented);

    // A handler that drops the call without answering.
    MethodChannel(&messenger.hostSide(), QStringLiteral("c")).setMethodCallHandler([](const MethodCall&, const MethodResult&) {});
    // The handler above neither answers nor keeps a copy of its result object, so no answer could
    // come later. The caller must still get a reply.
    auto dropped = call(messenger.appSide(), QStringLiteral("c"), QStringLiteral("m"));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind, MethodResponse::Kind::NotImplemented);

    // A removed handler.
    MethodChannel(&messenger.hostSide(), QStringLiteral("c")).setMethodCallHandler({});
    // Setting an empty function takes the handler away, and the channel then answers like one that
    // never had a handler.
    auto removed = call(messenger.appSide(), QStringLiteral("c"), QStringLiteral("m"));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->kind, MethodResponse::Kind::NotImplemented);
}

TEST(MethodChannel, FirstAnswerWinsAndRepliesAreNeverSynchronous)
{
    LocalMessenger messenger;
    MethodChannel(&messenger.hostSide(), QStringLiteral("c")).setMethodCallHandler([](const MethodCall&, const MethodResult& r) {
        // Only the first of these three answers may reach the caller; the later success and the
        // error must be ignored without harm.
        r.success(1);
        r.success(2);
        r.error(QStringLiteral("late"));
    });
    int replies = 0;
    qint64 value = 0;
    MethodChannel(&messenger.appSide(), QStringLiteral("c")).invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse& r) {
        ++replies;
        value = r.result.toInteger();
    });
    EXPECT_EQ(replies, 0); // delivered later, on the event loop
    waitUntil([&] { return replies > 0; });
    // The wait above stops at the first reply. This extra pass gives a wrongly queued second one
    // the chance to arrive, without which the count of 1 would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(value, 1);
}

TEST(MethodChannel, AnswersFromAnotherThreadArriveOnTheMainThread)
{
    LocalMessenger messenger;
    QThread worker;
    worker.start();
    MethodChannel(&messenger.hostSide(), QStringLiteral("c")).setMethodCallHandler([&](const MethodCall&, const MethodResult& r) {
        // The result object is captured by value because the answer is given after the handler has
        // returned. Holding a copy keeps the call open, unlike the handler that drops it.
        QMetaObject::invokeMethod(&worker, [r] { r.success(QStringLiteral("threaded")); }, Qt::QueuedConnection);
    });
    QThread* answeredOn = nullptr;
    std::optional<MethodResponse> response;
    MethodChannel(&messenger.appSide(), QStringLiteral("c")).invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse& r) {
        answeredOn = QThread::currentThread();
        response = r;
    });
    waitUntil([&] { return response.has_value(); });
    // A QThread must not be destroyed while it runs, so it is stopped and joined before the first
    // ASSERT, which could leave the test early.
    worker.quit();
    worker.wait();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result.toString(), QStringLiteral("threaded"));
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

namespace {

// Keeps the sink it is given, so that a test can send events long after onListen has returned, and
// counts the calls. Returning nullopt from either method reports no error.
struct CountingHandler : StreamHandler {
    std::optional<EventSink> sink;
    int listens = 0;
    int cancels = 0;
    QCborValue listenArgs;
    std::optional<StreamError> onListen(const QCborValue& args, const EventSink& s) override
    {
        ++listens;
        listenArgs = args;
        sink = s;
        return std::nullopt;
    }
    std::optional<StreamError> onCancel(const QCborValue&) override
    {
        ++cancels;
        // Dropping the sink ends the test's access to the stream; the empty optional later shows
        // that the cancel got here.
        sink.reset();
        return std::nullopt;
    }
};

} // namespace

TEST(EventChannel, ListenEventsErrorsEndAndCancel)
{
    LocalMessenger messenger;
    CountingHandler handler;
    EventChannel(&messenger.hostSide(), QStringLiteral("e")).setStreamHandler(&handler);

    QList<QCborValue> events;
    QStringList errors;
    int done = 0;
    EventChannel app(&messenger.appSide(), QStringLiteral("e"));
    app.listen(QStringLiteral("args"), {[&](const QCborValue& v) { events.append(v); },
                                         [&](const QString& code, const QString&, const QCborValue&) { errors.append(code); },
                                         [&] { ++done; }});
    // Listening is asynchronous too: the sink stays empty until the host side has run onListen,
    // and using it earlier would dereference an empty optional.
    ASSERT_TRUE(waitUntil([&] { return handler.sink.has_value(); }));
    EXPECT_EQ(handler.listenArgs.toString(), QStringLiteral("args"));

    handler.sink->success(QCborMap{{QStringLiteral("type"), QStringLiteral("state")}});
    handler.sink->success(QByteArray(3, 'x'));
    // An error does not close the stream, so the end sent after it must still arrive.
    handler.sink->error(QStringLiteral("oops"));
    handler.sink->endOfStream();
    // The end was sent last, so once it is seen the two events and the error are expected to be in
    // already.
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][QStringLiteral("type")].toString(), QStringLiteral("state"));
    EXPECT_TRUE(events[1].isByteArray());
    EXPECT_EQ(errors, QStringList{QStringLiteral("oops")});

    // Cancelling after the stream has ended must still reach the host's onCancel, exactly once
    // here.
    app.cancel();
    ASSERT_TRUE(waitUntil([&] { return handler.cancels == 1; }));
    EXPECT_FALSE(handler.sink.has_value());
}

TEST(EventChannel, ListeningWithoutAHostHandlerReportsAnError)
{
    LocalMessenger messenger;
    QString code;
    // The event and end callbacks are left empty; the refusal comes through the error callback
    // alone, with a code that names the missing handler.
    EventChannel(&messenger.appSide(), QStringLiteral("none"))
        .listen({}, {{}, [&](const QString& c, const QString&, const QCborValue&) { code = c; }, {}});
    ASSERT_TRUE(waitUntil([&] { return !code.isEmpty(); }));
    EXPECT_EQ(code, QStringLiteral("notImplemented"));
}

TEST(LocalMessenger, PendingDeliveriesAreDroppedWhenTheMessengerGoes)
{
    // Declared outside the inner scope so that a late delivery would set a live variable and fail
    // the check below, instead of writing to a dead one.
    bool replied = false;
    {
        LocalMessenger messenger;
        MethodChannel(&messenger.appSide(), QStringLiteral("c"))
            .invokeMethod(QStringLiteral("m"), {}, [&](const MethodResponse&) { replied = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(replied);
}
