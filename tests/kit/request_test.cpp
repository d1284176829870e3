#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_request.h"
#include "kit/w_constants.h"
#include "kit/w_http_failure.h"
#include "kit/w_i18n.h"

#include "request_fixture.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QTemporaryFile>

using kittest::exceptionOf;
using kittest::Json;
using testserver::Scripted;

namespace {

class Request : public kittest::ServerFixture {
protected:
    // A mounted configuration provider whose stored copy holds `config`.
    void mountConfig(const Json& config)
    {
        // Stored before the provider exists, so the provider finds it whenever it reads. Tests
        // call this midway to compare a request without configuration with one that has it.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        m_provider = std::make_unique<WConfigProvider>();
        mountNavigator();
        WKeys::instance().mount(m_provider.get());
    }

    // WKeys holds a plain pointer to it. As a member it outlives TearDown, which resets WKeys
    // before the provider is destroyed.
    std::unique_ptr<WConfigProvider> m_provider;
};

// A function instead of a constant, so the text is translated when a test asks for it and not
// during static initialisation.
QString networkError()
{
    return wTr(Msg::messageNetworkError);
}

} // namespace

TEST_F(Request, GetCarriesTheCommonFieldsInTheQuery)
{
    server.setConfig({ { "k", 1 } });
    storeLoginId(QStringLiteral("zub.mac-guid-7"));
    const Json data = testsupport::await(request(QStringLiteral("/config")));
    // The caller gets the data part of the envelope alone, without the status and message around
    // it.
    EXPECT_EQ(data, (Json { { "k", 1 } }));

    const auto logged = server.last(QStringLiteral("/rest/config"), QStringLiteral("GET"));
    // The order is checked too. The version and the language come from the fixture's package
    // information and locale, and login_id from the value stored above.
    EXPECT_EQ(queryKeys(logged), (QStringList { "app", "_v", "_l", "login_id" }));
    EXPECT_EQ(logged.queryValue("app"), "zub");
    EXPECT_EQ(logged.queryValue("_v"), "1.2.3");
    EXPECT_EQ(logged.queryValue("_l"), "en-US");
    EXPECT_EQ(logged.queryValue("login_id"), "zub.mac-guid-7");
}

TEST_F(Request, PostOfAMapCarriesThemInACopyOfTheBody)
{
    storeLoginId(QStringLiteral("someone"));
    // The null app tests the difference between a key that is present and a value that is set: it
    // is filled in with "zub" at its own place, second after name.
    const Json body { { "name", "n" }, { "app", nullptr } };
    WRequestArgs args;
    args.method = "post";
    args.data = body;
    args.query = Json { { "q", "1" } };
    testsupport::await(request(QStringLiteral("/zub_items"), args));

    const auto logged = server.last(QStringLiteral("/rest/zub_items"), QStringLiteral("POST"));
    // A null field counts as absent and keeps its place; the others follow in their order.
    EXPECT_EQ(bodyKeys(logged), (QStringList { "name", "app", "_v", "_l", "login_id" }));
    EXPECT_EQ(logged.json["app"], "zub");
    EXPECT_EQ(logged.json["login_id"], "someone");
    // The query of another method gets none.
    EXPECT_EQ(queryKeys(logged), QStringList { "q" });
    // The fields went into a copy: the caller's map still has its null app and can be used again
    // for another call.
    EXPECT_EQ(std::get<Json>(args.data), body);
}

TEST_F(Request, NullVersionWithoutPackageInformation)
{
    // The co_return after the throw makes this lambda a coroutine. The exception is then kept in
    // the task and appears when it is awaited, as with a real failing source, instead of leaving
    // the call itself.
    WPackageUtils::resetForTests([]() -> QCoro::Task<WPackageInfo> {
        throw std::runtime_error("no package");
        co_return WPackageInfo {};
    });
    testsupport::await(WPackageUtils::init());
    WRequestArgs args;
    args.method = "put";
    testsupport::await(request(QStringLiteral("/zub_items/3"), args));
    const auto logged = server.last(QStringLiteral("/rest/zub_items/3"), QStringLiteral("PUT"));
    // An unknown version is sent as null, whereas a missing login is left out completely. A PUT
    // without data still gets a body, made of the common fields.
    EXPECT_EQ(logged.json, (Json { { "app", "zub" }, { "_v", nullptr }, { "_l", "en-US" } }));
    // Nobody signed in: no login_id anywhere.
    EXPECT_FALSE(logged.hasQuery("login_id"));
}

// A user is stored first, so a login_id would be available; its absence below is due to the kind
// of call.
TEST_F(Request, MultipartListAndAbsoluteCallsGetNoCommonFields)
{
    storeLoginId(QStringLiteral("someone"));

    WRequestArgs multipart;
    multipart.method = "post";
    // The file content is given here as bytes with an empty path; the repeated upload further down
    // uses the path instead.
    multipart.data = WMultipartForm { { { "prefix", "source/audio" } },
        { WMultipartFile { "file", "a.txt", "text/plain", "hello", {} } } };
    testsupport::await(request(QStringLiteral("/zub_gcp_upload"), multipart));
    const auto upload = server.last(QStringLiteral("/rest/zub_gcp_upload"), QStringLiteral("POST"));
    // Two parts went in and two arrive, so no common field was added to the form.
    ASSERT_EQ(upload.parts.size(), 2);
    EXPECT_EQ(upload.parts[0].name, "prefix");
    EXPECT_EQ(upload.parts[1].fileName, "a.txt");
    EXPECT_EQ(upload.parts[1].data, "hello");

    WRequestArgs list;
    list.method = "post";
    // A list has no place for named fields, so it must arrive exactly as given.
    list.data = Json::array({ 1, 2 });
    testsupport::await(request(QStringLiteral("/zub_list"), list));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_list"), QStringLiteral("POST")).json, Json::array({ 1, 2 }));

    // The address leads to the same server and path as "/config". What counts is that the caller
    // wrote a complete address, not which host it names.
    testsupport::await(request(server.apiBaseUrl() + QStringLiteral("/config")));
    EXPECT_TRUE(server.last(QStringLiteral("/rest/config"), QStringLiteral("GET")).query.isEmpty());

    WRequestArgs absolutePost;
    absolutePost.method = "post";
    absolutePost.data = Json { { "a", 1 } };
    testsupport::await(request(server.apiBaseUrl() + QStringLiteral("/zub_items"), absolutePost));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_items"), QStringLiteral("POST")).json, (Json { { "a", 1 } }));
}

TEST_F(Request, CallerValuesStayExceptTheApkFlag)
{
    storeLoginId(QStringLiteral("stored"));
    WRequestArgs args;
    // Each of these collides with a field that request() could set itself; the first call shows
    // that the caller's values win.
    args.query = Json { { "app", "other" }, { "login_id", "mine" }, { "_a", "0" } };

    testsupport::await(request(QStringLiteral("/config"), args));
    auto logged = server.last(QStringLiteral("/rest/config"));
    EXPECT_EQ(logged.queryValue("app"), "other");
    EXPECT_EQ(logged.queryValue("login_id"), "mine");
    EXPECT_EQ(logged.queryValue("_a"), "0");

    mountConfig({ { "is_apk", true } });
    testsupport::await(request(QStringLiteral("/config"), args));
    logged = server.last(QStringLiteral("/rest/config"));
    // Once the configuration says is_apk, "_a" becomes "1" even over the caller's "0". The other
    // values given by the caller stay.
    EXPECT_EQ(logged.queryValue("_a"), "1");
    EXPECT_EQ(logged.queryValue("app"), "other");

    WRequestArgs post;
    // A POST without data: the body consists of the common fields, with "_a" between the language
    // and the login.
    post.method = "post";
    testsupport::await(request(QStringLiteral("/track"), post));
    EXPECT_EQ(server.last(QStringLiteral("/rest/track")).json["_a"], "1");
    EXPECT_EQ(
        bodyKeys(server.last(QStringLiteral("/rest/track"))), (QStringList { "app", "_v", "_l", "_a", "login_id" }));
}

TEST_F(Request, QueryValuesAreEncoded)
{
    WRequestArgs args;
    // The text holds the characters that would break a query if sent bare: & would start a new
    // field, = and the space would be misread, and é needs more than one byte in UTF-8.
    args.query = Json { { "text", "a&b=c d+é" }, { "n", 2 }, { "r", 1.5 }, { "flag", true }, { "none", nullptr },
        { "list", { "x", "y" } } };
    testsupport::await(request(QStringLiteral("/config"), args));
    const auto logged = server.last(QStringLiteral("/rest/config"));
    EXPECT_EQ(logged.queryValue("text"), QStringLiteral("a&b=c d+é"));
    EXPECT_EQ(logged.queryValue("n"), "2");
    EXPECT_EQ(logged.queryValue("r"), "1.5");
    EXPECT_EQ(logged.queryValue("flag"), "true");
    // A null value drops the key from the query, unlike in a body, where the null version above is
    // sent.
    EXPECT_FALSE(logged.hasQuery("none"));
    // A list becomes the same key repeated, as in list=x&list=y.
    EXPECT_EQ(logged.queryValues("list"), (QStringList { "x", "y" }));
}

TEST_F(Request, EnvelopeOutcomes)
{
    // Success with null data is a valid answer and gives a null value, not an error.
    server.setData(QStringLiteral("GET"), QStringLiteral("/rest/zub_empty"), nullptr);
    EXPECT_TRUE(testsupport::await(request(QStringLiteral("/zub_empty"))).is_null());

    struct Case {
        int status;
        const char* type;
    };
    // A status of -24 becomes the type "-24", while 3 gives the general "api_error". In both cases
    // the server's message reaches the caller unchanged.
    for (const Case& c : { Case { -24, "-24" }, Case { 3, "api_error" } }) {
        server.script(
            QStringLiteral("/rest/zub_fail"), Scripted::apiError(c.status, QStringLiteral("Shown as is")).times(1));
        const WException error = exceptionOf(request(QStringLiteral("/zub_fail")));
        EXPECT_EQ(error.type, c.type);
        EXPECT_EQ(error.message, "Shown as is");
    }

    // An envelope whose status is not a number fails as an API error too.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/rest/zub_odd"), [](const testserver::LoggedRequest&) {
        // The status is the text "0", which must not pass for the number 0 that means success.
        return testserver::Reply::raw(R"({"status":"0","msg":"m","data":1})", "application/json");
    });
    EXPECT_EQ(exceptionOf(request(QStringLiteral("/zub_odd"))).type, "api_error");

    // With the raw form the body comes back untouched, envelope or not.
    server.script(QStringLiteral("/rest/zub_page"), Scripted::notJson("<p>page</p>").times(1));
    EXPECT_EQ(testsupport::await(requestRaw(QStringLiteral("/zub_page"))), "<p>page</p>");
}

TEST_F(Request, RepetitionsAreSpacedByTheDelayThenReportTheLastFailure)
{
    // Without times() the script answers each attempt with 500, so the retries run out.
    server.script(QStringLiteral("/rest/config"), Scripted::http(500));
    WRequestArgs args;
    args.maxRetry = 2;
    const WException error = exceptionOf(request(QStringLiteral("/config"), args));
    // maxRetry counts the repetitions after the first attempt: 2 gives three requests. There are
    // two waits of the default 500 ms and none after the last failure.
    EXPECT_EQ(server.count(QStringLiteral("/rest/config")), 3);
    EXPECT_EQ(delays, (std::vector<int> { 500, 500 }));
    EXPECT_EQ(error.type, "error");
    EXPECT_EQ(error.message, WConstants::mTmpError());

    // A repetition that succeeds is the outcome; each attempt reads the raw body.
    server.clearScripts();
    // The log and the delays add up over the test, so both are emptied before the second half
    // counts again.
    server.clearLog();
    delays.clear();
    server.script(QStringLiteral("/rest/config"), Scripted::http(503).times(1));
    args.retryDelay = 40;
    EXPECT_EQ(testsupport::await(requestRaw(QStringLiteral("/config"), args)), R"({"status":0,"msg":"","data":{}})");
    EXPECT_EQ(delays, std::vector<int> { 40 });
    // One 503 and one success: repetition stops at the first good answer although a second retry
    // was still allowed.
    EXPECT_EQ(server.count(QStringLiteral("/rest/config")), 2);
}

// All cases end with the type "error" and differ in the text. A lost connection is told apart by
// its moment: after the answer began it is a system error, before the headers a network error.
TEST_F(Request, TransportFailuresAndTheirTexts)
{
    struct Case {
        const char* name;
        std::function<void(testserver::StandInServer&)> arrange;
        WRequestOptions options;
        QString expected;
    };
    WRequestOptions shortReceive;
    // Far below the scripted delay of 600000 ms, so the time-out is what ends the call. The other
    // cases run with default options.
    shortReceive.receiveTimeoutMs = 100;
    const std::vector<Case> cases {
        { "time-out", [](auto& s) { s.script("/rest/zub_t", Scripted::delay(600000)); }, shortReceive,
            WConstants::mTimeout() },
        { "bad status", [](auto& s) { s.script("/rest/zub_t", Scripted::http(404)); }, {}, WConstants::mTmpError() },
        { "not JSON", [](auto& s) { s.script("/rest/zub_t", Scripted::notJson()); }, {}, WConstants::mTmpError() },
        { "closed mid-answer", [](auto& s) { s.script("/rest/zub_t", Scripted::closeMidBody()); }, {},
            WConstants::mSysError() },
        { "closed before headers", [](auto& s) { s.script("/rest/zub_t", Scripted::closeBeforeHeaders()); }, {},
            networkError() },
    };
    for (const Case& c : cases) {
        // The cases share one path; a script left from the case before would answer in place of
        // the new one.
        server.clearScripts();
        c.arrange(server);
        WRequestArgs args;
        args.options = c.options;
        const WException error = exceptionOf(request(QStringLiteral("/zub_t"), args));
        EXPECT_EQ(error.type, "error") << c.name;
        EXPECT_EQ(error.message, c.expected) << c.name;
    }

    // The port was free a moment ago and nothing listens on it, so the connection itself is
    // refused and no server is involved.
    setServerBase(refusedBase());
    const WException refused = exceptionOf(request(QStringLiteral("/config")));
    EXPECT_EQ(refused.message, networkError());
}

TEST_F(Request, ARepeatedMultipartCallSendsTheWholeFormAgain)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("file bytes");
    // The form names the file by path and it is opened separately, so bytes still in this object's
    // buffer would not be seen.
    file.flush();
    server.script(QStringLiteral("/rest/zub_gcp_upload"), Scripted::http(500).times(1));
    WRequestArgs args;
    args.method = "post";
    args.maxRetry = 1;
    // Content given by path has to be read again for the second attempt. A source used up by the
    // first one would send an empty file part, which the loop below would notice.
    args.data = WMultipartForm { { { "prefix", "source/pdf2" } },
        { WMultipartFile { "file", "a.pdf", "application/pdf", {}, file.fileName() } } };
    testsupport::await(request(QStringLiteral("/zub_gcp_upload"), args));
    const auto attempts = server.requests(QStringLiteral("/rest/zub_gcp_upload"), QStringLiteral("POST"));
    ASSERT_EQ(attempts.size(), 2);
    for (const auto& attempt : attempts) {
        ASSERT_NE(attempt.part("file"), nullptr);
        EXPECT_EQ(attempt.part("file")->data, "file bytes");
        EXPECT_EQ(attempt.part("prefix")->data, "source/pdf2");
    }
}

TEST_F(Request, WithoutTimeOutsASlowAnswerIsAwaited)
{
    server.script(QStringLiteral("/rest/config"), Scripted::delay(300));
    // With no options the call sits out the 300 ms delay. The empty object is the server's answer
    // when no configuration was set.
    EXPECT_EQ(testsupport::await(request(QStringLiteral("/config"))), Json::object());
}

TEST_F(Request, CancellationReasons)
{
    struct Case {
        const char* name;
        std::function<void(WCancelToken&)> cancel;
        QString type;
        QString message;
    };
    // An exception given as the reason reaches the caller with its own type and message. A plain
    // text keeps the type "error", and no reason at all gives the standard text for a cancelled
    // call.
    const WException reason(QStringLiteral("cancelled"), QStringLiteral("Stopped by the user"));
    const std::vector<Case> cases {
        { "exception", [&](WCancelToken& t) { t.cancel(reason); }, "cancelled", "Stopped by the user" },
        { "text", [](WCancelToken& t) { t.cancel(QStringLiteral("gone")); }, "error", "gone" },
        { "none", [](WCancelToken& t) { t.cancel(); }, "error", WConstants::mCancelled() },
    };
    // The answer is held far longer than any test runs; each token is cancelled once the server
    // has the request.
    server.script(QStringLiteral("/rest/zub_slow"), Scripted::delay(600000));
    int sent = 0;
    for (const Case& c : cases) {
        const WCancelTokenPtr token = WCancelToken::create();
        WRequestArgs args;
        args.cancelToken = token;
        // watch() lets the request run without waiting for it, so the test can act while it is in
        // flight.
        auto outcome = testsupport::watch(request(QStringLiteral("/zub_slow"), args));
        ++sent;
        // The count grows over the cases, 1, 2, 3, hence the comparison with sent. Cancelling
        // earlier would test a call that had not left yet.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/zub_slow")) == sent; }));
        // Makes sure that the cancellation below is what ends the call.
        EXPECT_FALSE(outcome->done) << c.name;
        c.cancel(*token);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; })) << c.name;
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(outcome->error->type, c.type) << c.name;
        EXPECT_EQ(outcome->error->message, c.message) << c.name;
    }
    // One request for each case: no cancelled call was sent a second time.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_slow")), 3);
}

TEST_F(Request, AnAlreadyCancelledTokenFailsEveryAttemptWithoutSending)
{
    const WCancelTokenPtr token = WCancelToken::create();
    token->cancel();
    WRequestArgs args;
    args.cancelToken = token;
    args.maxRetry = 2;
    const WException error = exceptionOf(request(QStringLiteral("/config"), args));
    EXPECT_EQ(error.message, WConstants::mCancelled());
    // A cancelled token does not end the retries early: three attempts fail one after the other
    // with the usual two waits, and no request leaves.
    EXPECT_EQ(delays, (std::vector<int> { 500, 500 }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/config")), 0);
}

TEST_F(Request, SendProgressReachesTheCaller)
{
    std::vector<std::pair<qint64, qint64>> progress;
    WRequestArgs args;
    args.method = "post";
    // Raw bytes, large enough to give the network layer something to report on.
    args.data = QByteArray(64 * 1024, 'x');
    args.onSendProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    testsupport::await(request(QStringLiteral("/zub_blob"), args));
    ASSERT_FALSE(progress.empty());
    // How many reports arrive depends on the network, so the test looks at the last one: sent must
    // equal total. The next check rules out a final report of 0 of 0.
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.back().second, 0);
}

TEST(RequestFailures, MessageOfATransportFailure)
{
    using Kind = WHttpFailure::Kind;
    // Several texts depend on whether the failing host is this one, so the rows below pair it with
    // a foreign host.
    const QString apiHost = QStringLiteral("api.example.com");
    const QString network = networkError();
    struct Case {
        const char* name;
        WHttpFailure failure;
        QString expected;
    };
    // Builds a failure with an operating system error, where the host and the code are in osError
    // and the uri stays unset.
    const auto socket = [](int code, const QString& host, const QString& text = QStringLiteral("Connection refused")) {
        WHttpFailure failure(Kind::connectionError, QStringLiteral("socket"), text);
        failure.osError = WHttpFailure::OsError { code, text, host };
        return failure;
    };
    // Builds a failure without an operating system error; the host can then be learned from the
    // uri alone.
    const auto protocol = [](Kind kind, const QString& text, const QString& uri) {
        WHttpFailure failure(kind, QStringLiteral("protocol"), text);
        failure.uri = uri;
        return failure;
    };
    // The first rows are settled by their kind. The later ones need the details: code 64 on the
    // API host is a system error, but code 0 there, or 64 on another host, is a network error. A
    // connection closed while receiving counts as a system error for the API host alone, and a
    // blank uri matches no host, so it falls back to the network text.
    const std::vector<Case> cases {
        { "connect time-out", WHttpFailure(Kind::connectionTimeout, "t"), WConstants::mTimeout() },
        { "send time-out", WHttpFailure(Kind::sendTimeout, "t"), WConstants::mTimeout() },
        { "receive time-out", WHttpFailure(Kind::receiveTimeout, "t"), WConstants::mTimeout() },
        { "cancel", WHttpFailure(Kind::cancel, "c"), WConstants::mCancelled() },
        { "connection error", WHttpFailure(Kind::connectionError, "c"), WConstants::mConnectionError() },
        { "bad status", WHttpFailure(Kind::badResponse, "b"), WConstants::mTmpError() },
        { "bad certificate", WHttpFailure(Kind::badCertificate, "b", "CERTIFICATE_VERIFY_FAILED"),
            WConstants::mTmpError() },
        { "unknown mentioning network", WHttpFailure(Kind::unknown, "u", "Network is unreachable"), network },
        { "socket failure", socket(0, apiHost), network },
        { "socket failure, host down", socket(64, apiHost), WConstants::mSysError() },
        { "socket failure, other host down", socket(64, "cdn.example.org"), network },
        { "host closed mid-answer",
            protocol(Kind::unknown, "Connection closed while receiving data", "https://api.example.com/rest/x"),
            WConstants::mSysError() },
        { "host closed before headers",
            protocol(
                Kind::unknown, "Connection closed before full header was received", "https://api.example.com/rest/x"),
            network },
        { "other host closed",
            protocol(Kind::unknown, "Connection closed while receiving data", "https://cdn.example.org/f"), network },
        { "refused, api host", protocol(Kind::connectionError, "Connection refused", "https://api.example.com/rest/x"),
            WConstants::mSysError() },
        { "blank host", protocol(Kind::unknown, "Connection closed while receiving data", "  "), network },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WRequestFailures::messageOf(c.failure, apiHost), c.expected) << c.name;
}
