/*
 * Exercises the agent's HTTP tool and the registry that runs tools by name. Most tests start a
 * scripted loopback server, call the tool with JSON arguments and compare the exact text it
 * returns, then look at what the server saw: its connections, requests and bytes written. Errors
 * in arguments, addresses or transport come back as "Error: ..." text. An HttpAddressPolicy
 * decides which hosts may be reached and can replace name lookup, so tests open loopback
 * explicitly. The fixture at the end moves the app's folders into a temporary directory.
 */
#include "chat_fixture.h"
#include "support/hostile_http.h"

#include "chat/agent/agent_tools.h"
#include "chat/agent/http_request_tool.h"
#include "chat/agent/skill_provider.h"
#include "chat/agent/skill_tool.h"
#include "chat/recipes/recipes.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "kit/w_path_utils.h"
#include "stand_in_tls.h"
#include "support/exception_of.h"
#include "support/manual_clock.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace chattest;
using testsupport::HostileHttp;

namespace {

using Json = nlohmann::ordered_json;

// Waits for the tool's coroutine to finish and gives its text. A test that must act during the
// call uses testsupport::watch instead.
QString run(HTTPRequestTool& tool, Json args)
{
    return await(tool.execute(std::move(args)));
}

// The loopback servers of these tests are reachable only through the test policy.
HTTPRequestTool localTool()
{
    HttpAddressPolicy policy;
    policy.allowLoopback = true;
    return HTTPRequestTool(policy);
}

class AgentToolsTest : public ChatFixture {
protected:
    // The directories are redirected before a test calls initTools, which creates a folder under
    // Documents; otherwise it would be made in the user's own. A failed ASSERT leaves SetUp before
    // that point.
    void SetUp() override
    {
        ChatFixture::SetUp();
        initChatResources();
        ASSERT_TRUE(dir.isValid());
        WPathUtils::instance().setDirectoriesForTesting(dir.filePath("Documents"), dir.filePath("tmp"));
    }
    void TearDown() override
    {
        WKeys::instance().navigatorKey.unmount(&navigator);
        ChatFixture::TearDown();
    }
    // Mounts a skill store above a navigator, as the app does.
    SkillProvider& mountProvider()
    {
        WKeys::instance().navigatorKey.mount(&navigator);
        provider = std::make_unique<SkillProvider>();
        WKeys::instance().mount(provider.get());
        return *provider;
    }

    QTemporaryDir dir;
    QWidget navigator;
    std::unique_ptr<SkillProvider> provider;
};

} // namespace

TEST(HttpTool, SchemaIsTheFixedOne)
{
    // The raw text is parsed and dumped again, so its line breaks do not matter, but ordered_json
    // keeps the order of the keys and the comparison covers it.
    const Json expected = Json::parse(
        R"js({"type":"function","function":{"name":"http","description":"Perform an HTTP/HTTPS request. Use this tool for fetching APIs and web endpoints; Supports GET, POST, PUT, PATCH, DELETE, HEAD, and OPTIONS. Optional query parameters are merged into the URL. Optional headers, raw UTF-8 body, or form-urlencoded fields. Returns status code and response body (truncated if very large). Optional request timeout in seconds (default 90). Only http and https URLs are allowed.","parameters":{"type":"OBJECT","properties":{
"method":{"type":"STRING","enum":["DELETE","GET","HEAD","OPTIONS","PATCH","POST","PUT"],"description":"HTTP method"},
"url":{"type":"STRING","description":"Full URL (scheme must be http or https)"},
"headers":{"type":"OBJECT","additionalProperties":{"type":"STRING"},"description":"Optional request headers (string keys and string values)"},
"query":{"type":"OBJECT","additionalProperties":{"type":"STRING"},"description":"Optional query parameters appended to the URL"},
"body":{"type":"STRING","description":"Optional raw request body (UTF-8). Do not use together with form."},
"form":{"type":"OBJECT","additionalProperties":{"type":"STRING"},"description":"Optional application/x-www-form-urlencoded body (string values only). Do not use together with body."},
"include_response_headers":{"type":"BOOLEAN","description":"If true, include response headers in the output (default false)"},
"timeout":{"type":"NUMBER","description":"Request timeout in seconds (optional, default 90, max 600)"}},
"required":["method","url"]}}})js");
    const HTTPRequestTool tool;
    EXPECT_EQ(tool.toolSchema().dump(), expected.dump());
    EXPECT_EQ(tool.toJson(), tool.toolSchema());
}

TEST(HttpTool, ArgumentsAreRefusedBeforeAnythingIsSent)
{
    HostileHttp server;
    // A working answer, so that a request let through by mistake would return "hi" and fail the
    // row as well as the connection count.
    server.respond = [](const HostileHttp::Request&) { return HostileHttp::response(200, "OK", "hi"); };
    const QString url = server.url();
    const std::string u = url.toStdString();
    // One byte over the limit of 1048576.
    const std::string big(1024 * 1024 + 1, 'x');
    Json manyHeaders = Json::object();
    // 65 distinct names, one more than the 64 allowed. They have to differ, as equal keys would
    // collapse in the JSON object.
    for (int i = 0; i < 65; ++i)
        manyHeaders["X-H" + std::to_string(i)] = "v";
    // The expected text is exact, down to which argument is named. The method is repeated as it
    // was given, "trace" in lower case. NaN is a JSON number here but is refused as if it were not
    // one. The URL limit also holds after the query is added, hence two long rows with one
    // message. The NUL row gives the string's length, since a C string would end at the NUL.
    const struct {
        const char* name;
        Json args;
        QString result;
    } cases[] = {
        { "no method", { { "url", u } }, "Error: Missing 'method' argument" },
        { "method not text", { { "method", 1 }, { "url", u } }, "Error: Missing 'method' argument" },
        { "TRACE", { { "method", "trace" }, { "url", u } },
            "Error: Unsupported method 'trace'. Use one of: GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS" },
        { "no url", { { "method", "GET" } }, "Error: Missing or empty 'url' argument" },
        { "empty url", { { "method", "GET" }, { "url", "" } }, "Error: Missing or empty 'url' argument" },
        { "ftp", { { "method", "GET" }, { "url", "ftp://example.com/x" } },
            "Error: URL must use http or https scheme" },
        { "mailto", { { "method", "GET" }, { "url", "mailto:a@b.c" } }, "Error: URL must use http or https scheme" },
        { "no url at all", { { "method", "GET" }, { "url", "not a url" } },
            "Error: URL must use http or https scheme" },
        { "timeout 0", { { "method", "GET" }, { "url", u }, { "timeout", 0 } }, "Error: 'timeout' must be positive" },
        { "timeout 601", { { "method", "GET" }, { "url", u }, { "timeout", 601 } },
            "Error: 'timeout' must be at most 600 seconds" },
        { "timeout abc", { { "method", "GET" }, { "url", u }, { "timeout", "abc" } },
            "Error: 'timeout' must be a number (seconds)" },
        { "timeout list", { { "method", "GET" }, { "url", u }, { "timeout", Json::array({ 1 }) } },
            "Error: 'timeout' must be a number (seconds)" },
        { "timeout NaN", { { "method", "GET" }, { "url", u }, { "timeout", std::nan("") } },
            "Error: 'timeout' must be a number (seconds)" },
        { "empty body with form", { { "method", "POST" }, { "url", u }, { "body", "" }, { "form", { { "a", "1" } } } },
            "Error: Pass either 'body' or 'form', not both" },
        { "CRLF in a value", { { "method", "GET" }, { "url", u }, { "headers", { { "X-A", "v\r\nX-B: 1" } } } },
            "Error: invalid header 'X-A'" },
        { "LF in a value", { { "method", "GET" }, { "url", u }, { "headers", { { "X-A", "v\nX-B: 1" } } } },
            "Error: invalid header 'X-A'" },
        { "NUL in a value", { { "method", "GET" }, { "url", u }, { "headers", { { "X-A", std::string("a\0b", 3) } } } },
            "Error: invalid header 'X-A'" },
        { "blank in a name", { { "method", "GET" }, { "url", u }, { "headers", { { "Bad Name", "v" } } } },
            "Error: invalid header 'Bad Name'" },
        { "colon in a name", { { "method", "GET" }, { "url", u }, { "headers", { { "X:Y", "v" } } } },
            "Error: invalid header 'X:Y'" },
        { "65 headers", { { "method", "GET" }, { "url", u }, { "headers", manyHeaders } },
            "Error: too many headers (at most 64)" },
        { "long url", { { "method", "GET" }, { "url", u + "?q=" + std::string(8200, 'a') } },
            "Error: URL is longer than 8192 bytes" },
        { "long query", { { "method", "GET" }, { "url", u }, { "query", { { "q", std::string(8200, 'a') } } } },
            "Error: URL is longer than 8192 bytes" },
        { "big body", { { "method", "POST" }, { "url", u }, { "body", big } },
            "Error: 'body' is larger than 1048576 bytes" },
        { "big form", { { "method", "POST" }, { "url", u }, { "form", { { "a", big } } } },
            "Error: 'form' is larger than 1048576 bytes" },
    };
    // With the default policy the server's loopback address could be refused first and hide the
    // message a row is about.
    HTTPRequestTool tool = localTool();
    for (const auto& c : cases)
        EXPECT_EQ(run(tool, c.args), c.result) << c.name;
    // The server counts connections, not just requests, so this also rules out one that was opened
    // and then dropped.
    EXPECT_EQ(server.connections, 0);
}

TEST(HttpTool, TimeoutsTurnIntoWholeMilliseconds)
{
    // A missing timeout gives 90 seconds, and a number written as text is accepted. 600 is the
    // largest allowed. 0.0001 seconds is a tenth of a millisecond and has to come out as 1, not as
    // 0.
    const struct {
        Json value;
        int ms;
    } cases[] = { { Json(), 90000 }, { "30", 30000 }, { 600, 600000 }, { 0.0001, 1 }, { 2.5, 2500 } };
    for (const auto& c : cases) {
        Json args = Json::object();
        // A null value in the table stands for leaving the argument out.
        if (!c.value.is_null())
            args["timeout"] = c.value;
        const auto parsed = HTTPRequestTool::parseTimeout(args);
        // Checked first, because std::get throws when the variant holds its other alternative.
        ASSERT_TRUE(std::holds_alternative<int>(parsed)) << c.value.dump();
        EXPECT_EQ(std::get<int>(parsed), c.ms) << c.value.dump();
    }
}

TEST(HttpTool, SendsWhatTheArgumentsSayAndReportsEveryStatus)
{
    HostileHttp server;
    // Answers by path. The plain answer repeats the method and the path with its query, so the
    // returned body shows what went over the wire.
    server.respond = [](const HostileHttp::Request& request) {
        if (request.path.startsWith("/missing"))
            return HostileHttp::response(404, "Not Found", "no such page");
        if (request.path.startsWith("/nocontent"))
            return HostileHttp::response(204, "", "");
        return HostileHttp::response(200, "OK", "got " + request.method + " " + request.path,
            { { "X-Multi", "one" }, { "Set-Cookie", "a=1" }, { "Set-Cookie", "b=2" } });
    };
    HTTPRequestTool tool = localTool();
    const std::string base = server.url().toStdString();

    // Lower-case method, capital scheme, query merged over the URL's own, none and numbers as text.
    const QString got = run(tool,
        { { "method", "get" }, { "url", "HTTP" + base.substr(4) + "x?a=1&b=2" },
            { "query", { { "b", "two words" }, { "c", nullptr }, { "d", 5 } } } });
    // The URL has a=1&b=2. The query replaces b where it stands and adds c and d behind it: null
    // becomes an empty value, 5 becomes text, and the blank is sent as a plus sign.
    EXPECT_EQ(got, "200 OK\n\nBody:\ngot GET /x?a=1&b=two+words&c=&d=5");

    // A form: sorted, encoded, with its content type; a Content-Type header in any case wins.
    run(tool, { { "method", "POST" }, { "url", base }, { "form", { { "z", "1 2" }, { "a", "é&" } } } });
    // Given as z then a, sent as a then z. The é is encoded as its two UTF-8 bytes, C3 A9, and the
    // ampersand as %26, so that it does not split the field.
    EXPECT_EQ(server.requests.last().body, "a=%C3%A9%26&z=1+2");
    EXPECT_EQ(server.requests.last().header("Content-Type"), "application/x-www-form-urlencoded");
    run(tool,
        { { "method", "PUT" }, { "url", base }, { "body", "raw" },
            { "headers", { { "content-TYPE", "text/plain" } } } });
    EXPECT_EQ(server.requests.last().body, "raw");
    // One Content-Type arrives, the caller's, despite the odd case of its name; without it a raw
    // body goes as application/octet-stream, as below.
    EXPECT_EQ(server.requests.last().header("Content-Type"), "text/plain");
    // An empty form counts as absent: the body alone goes, as octets.
    run(tool, { { "method", "POST" }, { "url", base }, { "body", "b" }, { "form", Json::object() } });
    EXPECT_EQ(server.requests.last().body, "b");
    EXPECT_EQ(server.requests.last().header("Content-Type"), "application/octet-stream");

    // An HTTP error status is a normal result with its body, not an "Error:" text.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", base + "missing" } }), "404 Not Found\n\nBody:\nno such page");
    // This answer has no reason phrase, so the status line is the bare number without a trailing
    // blank.
    EXPECT_EQ(run(tool, { { "method", "DELETE" }, { "url", base + "nocontent" } }), "204\n\nBody:\n(empty body)");
    // The responder builds a body here too, but an answer to HEAD has none for the client.
    EXPECT_EQ(run(tool, { { "method", "HEAD" }, { "url", base } }), "200 OK\n\nBody:\n(empty body)");

    // Headers only when asked with the boolean true; one line per value, sorted.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", base }, { "include_response_headers", "true" } }),
        "200 OK\n\nBody:\ngot GET /");
    const QString withHeaders
        = run(tool, { { "method", "GET" }, { "url", base }, { "include_response_headers", true } });
    // Content-Length is 9, the length of "got GET /". The two cookies stay on separate lines in
    // the order they were sent.
    EXPECT_TRUE(withHeaders.startsWith("200 OK\n\nResponse headers:\nContent-Length: 9\n"
                                       "Set-Cookie: a=1\nSet-Cookie: b=2\nX-Multi: one\n\nBody:\n"))
        << withHeaders.toStdString();
}

TEST(HttpTool, LongBodiesAreCut)
{
    HostileHttp server;
    QByteArray body;
    // Captured by reference, so assigning body below changes the next answer; body has to be
    // declared before the tool is run and stay alive.
    server.respond = [&body](const HostileHttp::Request&) { return HostileHttp::response(200, "OK", body); };
    HTTPRequestTool tool = localTool();
    const QString suffix = QStringLiteral("\n\n… (truncated, response larger than 256000 characters)");
    body = QByteArray(300000, 'x');
    const QString cut = run(tool, { { "method", "GET" }, { "url", server.url().toStdString() } });
    // 300000 characters are cut to the first 256000 and the notice is added after them.
    EXPECT_EQ(cut, "200 OK\n\nBody:\n" + QString(256000, 'x') + suffix);
    // Exactly at the limit nothing is cut and no notice appears.
    body = QByteArray(256000, 'y');
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", server.url().toStdString() } }),
        "200 OK\n\nBody:\n" + QString(256000, 'y'));
    // 0xFF cannot occur in UTF-8, so it comes out as the replacement character and the text around
    // it survives.
    body = QByteArray("ok \xff end");
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", server.url().toStdString() } }),
        QStringLiteral("200 OK\n\nBody:\nok \uFFFD end"));
}

TEST(HttpTool, AnEndlessBodyStopsAtOneMebibyte)
{
    HostileHttp server;
    server.endless = true;
    HTTPRequestTool tool = localTool();
    const QString result = run(tool, { { "method", "GET" }, { "url", server.url().toStdString() } });
    // Stopping early is not an error: the status is kept and the text is cut as for any long body.
    EXPECT_EQ(result,
        "200 OK\n\nBody:\n" + QString(256000, 'a') + "\n\n… (truncated, response larger than 256000 characters)");
    // The tool has to close the connection itself, since this server does not stop; the byte count
    // is read after that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.closedByPeer; }));
    // What the kernel buffers on both ends comes on top of the mebibyte read.
    EXPECT_LT(server.written, 16 * 1024 * 1024);
}

TEST(HttpTool, AStalledServerTimesOut)
{
    HostileHttp server; // accepts and never answers
    HTTPRequestTool tool = localTool();
    // 0.05 seconds is 50 milliseconds, short enough to wait for in real time. Just the prefix is
    // checked, not the wording.
    const QString result
        = run(tool, { { "method", "GET" }, { "url", server.url().toStdString() }, { "timeout", 0.05 } });
    EXPECT_TRUE(result.startsWith("Error: ")) << result.toStdString();
}

TEST(HttpTool, PrivateAndLocalHostsAreRefusedBeforeConnecting)
{
    HostileHttp server;
    // Were a loopback spelling let through, the tool would find this server on the port used below
    // and return "reached".
    server.respond = [](const HostileHttp::Request&) { return HostileHttp::response(200, "OK", "reached"); };
    const QString port = QString::number(server.port());
    HTTPRequestTool tool; // the app's policy
    const char* hosts[] = { "127.0.0.1", "127.1", "localhost", "LOCALHOST.", "a.localhost", "[::1]",
        "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[::127.0.0.1]", "10.1.2.3", "172.16.0.1", "192.168.1.1", "100.64.0.1",
        "169.254.169.254", "[fd00::1]", "[fe80::1]", "224.0.0.1", "[ff02::1]", "0.0.0.0", "[::]", "255.255.255.255",
        "[64:ff9b::a00:1]", "[2002:c0a8:101::1]" };
    for (const char* host : hosts) {
        const std::string url = "http://" + std::string(host) + ":" + port.toStdString() + "/";
        EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", url } }), "Error: URL host is not allowed") << host;
    }
    EXPECT_EQ(server.connections, 0);

    // The opposite check, that public addresses pass. It asks the guard directly, so no connection
    // leaves the machine.
    const HttpAddressGuard guard;
    for (const char* open : { "93.184.216.34", "2606:4700::6810:85e5", "8.8.8.8" })
        EXPECT_FALSE(guard.isBlocked(QHostAddress(QString::fromLatin1(open)))) << open;
}

TEST(HttpTool, EveryRedirectHopIsCheckedAndAtMostFiveFollowed)
{
    HostileHttp server;
    server.respond = [&server](const HostileHttp::Request& request) {
        // /hop/N redirects N more times, then answers.
        if (request.path.startsWith("/hop/")) {
            // Cuts the five characters of "/hop/". From /hop/5 the path runs 4, 3, 2, 1 and then
            // /done, which makes five redirects.
            const int left = request.path.mid(5).toInt();
            const QByteArray next = left > 1 ? "/hop/" + QByteArray::number(left - 1) : "/done";
            return HostileHttp::response(
                302, "Found", "", { { "Location", server.url(QString::fromLatin1(next)).toUtf8() } });
        }
        // The target is in a private range, which allowing loopback does not open.
        if (request.path == "/private")
            return HostileHttp::response(302, "Found", "", { { "Location", "http://10.0.0.1/secret" } });
        if (request.path == "/ftp")
            return HostileHttp::response(302, "Found", "", { { "Location", "ftp://example.com/" } });
        return HostileHttp::response(200, "OK", "arrived");
    };
    HTTPRequestTool tool = localTool();
    EXPECT_EQ(
        run(tool, { { "method", "GET" }, { "url", server.url("/hop/5").toStdString() } }), "200 OK\n\nBody:\narrived");
    // One redirect more than /hop/5, so the sixth is not followed and the body at its end is not
    // returned.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", server.url("/hop/6").toStdString() } }),
        "Error: too many redirects (at most 5)");
    // The first address was allowed; the refusal comes from checking the redirect's target by the
    // same rules as a URL argument.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", server.url("/private").toStdString() } }),
        "Error: URL host is not allowed");
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", server.url("/ftp").toStdString() } }),
        "Error: URL must use http or https scheme");
}

// Names that lead to this machine through a resolver of the test's own: what it answers is
// all the tool may connect to, since the system knows none of these names.
HttpAddressPolicy namedLoopback(int* lookups = nullptr)
{
    // When lookups is given, it is raised by one for each name asked for, and the counter must
    // outlive the policy and any tool made from it.
    HttpAddressPolicy policy;
    policy.allowLoopback = true;
    policy.resolve = [lookups](QString host) -> QCoro::Task<QList<QHostAddress>> {
        if (lookups)
            ++*lookups;
        if (host.endsWith(QLatin1String(".test")))
            co_return QList<QHostAddress> { QHostAddress(QHostAddress::LocalHost) };
        co_return QList<QHostAddress> {};
    };
    return policy;
}

TEST(HttpTool, CredentialsStayWithTheOriginTheyWereGivenFor)
{
    HostileHttp first;
    HostileHttp other;
    // Both servers are declared before this lambda because it builds addresses from their ports.
    first.respond = [&](const HostileHttp::Request& request) {
        const QByteArray path = request.path;
        // The default is a relative target, which stays on the origin asked; /same-origin relies
        // on it.
        QByteArray location = "/landed";
        if (path == "/to-other-port")
            location = other.url("/landed").toUtf8();
        else if (path == "/to-other-host")
            location = "http://two.test:" + QByteArray::number(first.port()) + "/landed";
        else if (path == "/away-and-back")
            location = other.url("/back").toUtf8();
        else if (path == "/landed")
            return HostileHttp::response(200, "OK", "landed");
        return HostileHttp::response(302, "Found", "", { { "Location", location } });
    };
    // The hop at /back returns to one.test and the first port, the very origin the headers were
    // given for.
    other.respond = [&](const HostileHttp::Request& request) {
        if (request.path == "/back")
            return HostileHttp::response(307, "Temporary Redirect", "",
                { { "Location", "http://one.test:" + QByteArray::number(first.port()) + "/landed" } });
        return HostileHttp::response(200, "OK", "landed");
    };
    HTTPRequestTool tool(namedLoopback());
    // X-Kept is the control: an ordinary header has to survive the redirects that drop the other
    // three.
    const Json secrets = { { "Authorization", "Bearer secret" }, { "Cookie", "session=secret" },
        { "Proxy-Authorization", "Basic secret" }, { "X-Kept", "yes" } };
    // A change of host is enough to drop the credentials, even on the same port, as for two.test.
    // Once dropped they stay dropped: /away-and-back ends at the first origin and still arrives
    // without them.
    const struct {
        const char* path;
        bool sent;
    } cases[] = { { "/same-origin", true }, { "/to-other-port", false }, { "/to-other-host", false },
        { "/away-and-back", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so that first() and last() below belong to this one.
        first.requests.clear();
        other.requests.clear();
        const std::string url = "http://one.test:" + std::to_string(first.port()) + c.path;
        EXPECT_EQ(
            run(tool, { { "method", "GET" }, { "url", url }, { "headers", secrets } }), "200 OK\n\nBody:\nlanded");
        ASSERT_GE(first.requests.size() + other.requests.size(), 2);
        // The final request is on the first server in three of the cases and on the other one for
        // /to-other-port. The assertion above makes sure there were at least two requests to
        // choose from.
        const HostileHttp::Request& landed
            = first.requests.last().path == "/landed" ? first.requests.last() : other.requests.last();
        // Shows that the header did go out on the first hop; otherwise its absence at the end
        // would prove nothing.
        EXPECT_EQ(first.requests.first().header("Authorization"), "Bearer secret");
        for (const char* name : { "Authorization", "Cookie", "Proxy-Authorization" })
            EXPECT_EQ(landed.hasHeader(name), c.sent) << name;
        EXPECT_EQ(landed.header("X-Kept"), "yes");
    }
}

TEST(HttpTool, TheTimeoutBoundsTheWholeCallNotOnlyThePauses)
{
    // Time moves by advance() alone from here on as far as the deadline is concerned, so the test
    // need not wait two real seconds.
    testsupport::ManualClock clock;
    HostileHttp server;
    server.drip = true;
    // Promises 100000 bytes and sends one, so the call stays open for more.
    server.respond
        = [](const HostileHttp::Request&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx"); };
    HTTPRequestTool tool = localTool();
    // Starts the call without waiting for its end, since the test has to feed the server and move
    // the clock meanwhile.
    auto outcome = testsupport::watch(
        tool.execute({ { "method", "GET" }, { "url", server.url().toStdString() }, { "timeout", 2 } }));
    // The clock is not moved until the request has arrived, so the call is known to be running by
    // then.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests.isEmpty(); }));
    // A byte every half second keeps the connection busy; the call still ends at two seconds.
    for (int tick = 0; tick < 3; ++tick) {
        // Three ticks make 1500 of the 2000 milliseconds, so the call has to be open after each.
        // The advance after the loop reaches the deadline.
        ASSERT_TRUE(server.send("x"));
        clock.advance(std::chrono::milliseconds(500));
        EXPECT_FALSE(outcome->done) << tick;
    }
    clock.advance(std::chrono::milliseconds(500));
    // The server goes on sending: only the deadline ends the call.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (server.send("x"), outcome->done); }));
    // The message gives the limit in milliseconds, 2 seconds as 2000.
    EXPECT_EQ(outcome->value, QStringLiteral("Error: request timed out after 2000 ms"));
    // Ending the call must also close the connection, although the server still has bytes to send.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.closedByPeer; }));
}

TEST(HttpTool, FramingAndConnectionHeadersAreRefusedLikeLineBreaks)
{
    HostileHttp server;
    server.respond = [](const HostileHttp::Request&) { return HostileHttp::response(200, "OK", "reached"); };
    HTTPRequestTool tool = localTool();
    // The names come in mixed case because header names are compared without it; the message
    // repeats the name as given. The value is harmless on purpose, so that the name is the reason
    // for the refusal.
    for (const char* name : { "Host", "content-length", "Transfer-Encoding", "CONNECTION", "Keep-Alive",
             "Proxy-Connection", "TE", "Trailer", "Upgrade", "Expect", "HTTP2-Settings" }) {
        const Json args = { { "method", "POST" }, { "url", server.url().toStdString() }, { "body", "x" },
            { "headers", { { name, "1" } } } };
        EXPECT_EQ(run(tool, args),
            QStringLiteral("Error: header '%1' is set by the HTTP client and cannot be given").arg(name));
    }
    // A line break in a value would start a header of its own, here a second Host. It gets the
    // invalid-header message, not the one for reserved names.
    EXPECT_EQ(run(tool,
                  { { "method", "GET" }, { "url", server.url().toStdString() },
                      { "headers", { { "X-Split", "a\r\nHost: evil" } } } }),
        "Error: invalid header 'X-Split'");
    EXPECT_EQ(server.connections, 0);
}

TEST(HttpTool, TheConnectionGoesToTheAddressThatWasChecked)
{
    HostileHttp server;
    server.respond = [](const HostileHttp::Request& request) {
        // A relative target, so the second request goes to the same name and has to be looked up
        // and checked again.
        if (request.path == "/hop")
            return HostileHttp::response(302, "Found", "", { { "Location", "/end" } });
        return HostileHttp::response(200, "OK", "reached " + request.header("Host"));
    };
    int lookups = 0;
    HTTPRequestTool tool(namedLoopback(&lookups));
    // The system cannot resolve this name: only the checked address leads to the server, and the
    // server still sees the name.
    const std::string host = "rebind.test:" + std::to_string(server.port());
    // The body repeats the Host header, which shows that the name and port were sent and not the
    // address connected to.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", "http://" + host + "/hop" } }),
        QString::fromStdString("200 OK\n\nBody:\nreached " + host));
    // One lookup for /hop and one for /end. More would mean that a name was resolved again between
    // the check and the connection.
    EXPECT_EQ(lookups, 2);

    // A name whose answer is private is refused before anything is sent.
    HttpAddressPolicy closed;
    // The answer mixes a public address with loopback, which this policy does not allow. One
    // refused address is enough to refuse the name, whatever the order.
    closed.resolve = [](QString) -> QCoro::Task<QList<QHostAddress>> {
        co_return QList<QHostAddress> { QHostAddress(QStringLiteral("93.184.216.34")),
            QHostAddress(QHostAddress::LocalHost) };
    };
    HTTPRequestTool guarded(closed);
    EXPECT_EQ(
        run(guarded, { { "method", "GET" }, { "url", "http://" + host + "/" } }), "Error: URL host is not allowed");
    // Still the two requests of the first tool; the refused call added none.
    EXPECT_EQ(server.requests.size(), 2);
}

// Over HTTPS the checked address is connected to while the certificate is still verified
// against the name: the stand-in's certificate names localhost and 127.0.0.1, not "secure.test".
TEST(HttpTool, HttpsToTheCheckedAddressStillVerifiesTheName)
{
    // Trust comes first, so that the failure below is about the name and not about an unknown
    // issuer.
    testserver::StandInTls::instance().trustInThisProcess();
    HostileHttp server(testserver::StandInTls::instance().serverConfiguration());
    server.respond = [](const HostileHttp::Request& request) {
        return HostileHttp::response(200, "OK", "secure " + request.header("Host"));
    };
    HTTPRequestTool tool(namedLoopback());
    const std::string port = std::to_string(server.port());
    // The name is in the certificate, so the request goes through and the server sees it in Host.
    EXPECT_EQ(run(tool, { { "method", "GET" }, { "url", "https://localhost:" + port + "/" } }),
        QString::fromStdString("200 OK\n\nBody:\nsecure localhost:" + port));
    // Leads to the same server and certificate; the name alone differs, and that has to fail the
    // call.
    const QString mismatch = run(tool, { { "method", "GET" }, { "url", "https://secure.test:" + port + "/" } });
    EXPECT_TRUE(mismatch.startsWith("Error: ")) << mismatch.toStdString();
    // The handshake fails before a request is sent, so the count stays at the one for localhost.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(HttpTool, ResponseHeadersTheClientDroppedAreSaidToBeDropped)
{
    HostileHttp server;
    server.respond = [](const HostileHttp::Request& request) {
        // The path gives the number of extra headers: "/99" asks for X-Flood-0 to X-Flood-98.
        const int count = request.path.mid(1).toInt();
        QList<QPair<QByteArray, QByteArray>> headers;
        for (int i = 0; i < count; ++i)
            headers.append({ "X-Flood-" + QByteArray::number(i), "v" });
        return HostileHttp::response(200, "OK", "flooded", headers);
    };
    // Without its fields the body's length is lost: the connection's end marks it.
    server.closeAfterAnswer = true;
    HTTPRequestTool tool = localTool();
    auto headersOf = [&](int count) {
        return run(tool,
            { { "method", "GET" }, { "url", server.url("/" + QString::number(count)).toStdString() },
                { "include_response_headers", true } });
    };
    // 99 of its own and the length: the most the client keeps.
    const QString kept = headersOf(99);
    // X-Flood-98 is the last of the 99, so the list is complete up to the limit of 100 fields.
    EXPECT_TRUE(kept.contains("\nX-Flood-98: v\n")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith("\n\nBody:\nflooded"));
    // 150 fields and the length are over the limit, and the client then hands over none of them.
    // The result says so in place of the list, and the body still arrives.
    EXPECT_EQ(headersOf(150),
        "200 OK\n\nResponse headers:\n(none: the response had more than 100 header fields, or none at all)"
        "\n\nBody:\nflooded");
}

TEST_F(AgentToolsTest, RegistryRunsToolsByNameInRegistrationOrder)
{
    const std::shared_ptr<ToolRegistry> registry = await(initTools());
    EXPECT_EQ(registry->names(), QStringList({ "http", "skill" }));
    // Creating the workspace folder is part of initTools; it lands in the temporary directory set
    // up by the fixture.
    EXPECT_TRUE(QFileInfo(dir.filePath("Documents/workspace")).isDir());
    const Json schemas = registry->getToolSchemas();
    ASSERT_EQ(schemas.size(), 2u);
    EXPECT_EQ(schemas[1]["function"]["name"], "skill");
    // An unknown tool name raises an exception, while bad arguments to a known tool, two lines
    // further down, come back as text.
    const WException error = testsupport::exceptionOf(registry->executeTool("nope", Json::object()));
    EXPECT_EQ(error.type, "error");
    EXPECT_EQ(error.message, "Tool not found: nope");
    EXPECT_EQ(await(registry->executeTool("http", Json::object())), "Error: Missing 'method' argument");

    // Without skills only "http" stands.
    auto none = std::make_shared<SkillLoader>(QStringList(), [](const QString&) { return std::optional<QString>(); });
    // With no ids the loader finds no skills, and the skill tool is then not registered instead of
    // being offered empty.
    EXPECT_EQ(createRegistryWithBuiltins(none)->names(), QStringList({ "http" }));
}

TEST_F(AgentToolsTest, AFileWhereTheDocumentsFolderShouldBeFailsInitTools)
{
    // A plain file takes the name of the Documents folder, so the workspace folder cannot be
    // created under it.
    QFile blocker(dir.filePath("Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure has to reach the caller as an exception; awaitFailure gives null if the call
    // succeeds.
    EXPECT_NE(testsupport::awaitFailure(initTools()), nullptr);
}
