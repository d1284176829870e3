/*
 * Checks a generic REST resource base against a scripted test server, through two small resources
 * that differ in whether they transform outgoing maps. A test awaits a call, then reads the
 * server's log to see which path, method, body and query really went out, and compares the parsed
 * result or the exception. The fixture holds the server and the recorded repeat delays, so
 * failures can be scripted first and the waiting checked afterwards. Handlers and scripts must be
 * in place before the call they are meant to answer.
 */
#include "kit/net/rest_apis.h"

#include "kit/kit_message_keys.h"
#include "request_fixture.h"

#include <QTimer>

using kittest::exceptionOf;
using kittest::Json;
using testserver::Reply;
using testserver::Scripted;

namespace {

// Both fields are optional, so an answer may leave one out: in ListsAndPages the item with only an
// id still parses and counts.
struct RestItem {
    std::optional<qint64> id;
    std::optional<QString> name;

    static RestItem fromJson(const Json& map) { return RestItem { WJson::readInt(map, "id"), WJson::readText(map, "name") }; }
};

class ItemApis : public RestApis<ItemApis, RestItem> {
public:
    static QString endpoint() { return QStringLiteral("/zub_items"); }
    static RestItem fromJson(const Json& map) { return RestItem::fromJson(map); }
};

// Marks what it sends, as the posts resource does.
class MarkedApis : public RestApis<MarkedApis, RestItem> {
public:
    static QString endpoint() { return QStringLiteral("/zub_marked"); }
    static RestItem fromJson(const Json& map) { return RestItem::fromJson(map); }
    // Takes the map by value, so adding "v" leaves the caller's map alone. A "v" already present
    // is overwritten with 3.
    static Json transformRequest(Json map)
    {
        map["v"] = 3;
        return map;
    }
};

class RestBase : public kittest::ServerFixture {
protected:
    void answer(const QString& method, const QString& path, Json data)
    {
        // The handler outlives this call, so it captures the data by copy. The table in
        // ListsAndPages relies on a later call for the same method and path replacing the earlier
        // answer.
        server.setHandler(method, path, [data](const testserver::LoggedRequest&) { return Reply::ok(data); });
    }
};

} // namespace

TEST_F(RestBase, CreateSendsTheTransformedMapAndReadsTheAnswer)
{
    const RestItem created = testsupport::await(MarkedApis::create(Json { { "name", "first" } }));
    EXPECT_EQ(created.name, "first");
    ASSERT_TRUE(created.id);
    const auto logged = server.last(QStringLiteral("/rest/zub_marked"), QStringLiteral("POST"));
    EXPECT_EQ(logged.json["v"], 3);
    // Neither the test's map nor transformRequest sets "app", so it must have been added on the
    // way out.
    EXPECT_EQ(logged.json["app"], "zub");

    // Cancellable and repeated as asked.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_items"), Scripted::http(500));
    const WCancelTokenPtr token = WCancelToken::create();
    // Cancelled before create is even called: the error has to carry the token's text instead of
    // the HTTP 500, and the single recorded delay is the 20 given as the third option.
    token->cancel(QStringLiteral("stop"));
    const WException error = exceptionOf(ItemApis::create(Json::object(), { token, 1, 20 }));
    EXPECT_EQ(error.message, "stop");
    EXPECT_EQ(delays, std::vector<int> { 20 });
}

TEST_F(RestBase, UpdateSendsTheRecordAsGivenAndRepeatsAfterThreeSeconds)
{
    testsupport::await(MarkedApis::update(Json { { "id", 7 }, { "name", "n" } }));
    const auto logged = server.last(QStringLiteral("/rest/zub_marked/7"), QStringLiteral("PUT"));
    EXPECT_EQ(logged.method, "PUT");
    // Unlike create and remove, update does not pass its map through transformRequest, so no "v"
    // may turn up here.
    EXPECT_FALSE(logged.json.contains("v"));
    EXPECT_EQ(logged.json["name"], "n");

    // Scripted under the collection path, while the request goes to /rest/zub_items/8. Only one
    // failure is scripted, so one delay is recorded although the option is 2, and leaving out the
    // third option gives 3000.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_items"), Scripted::http(500).times(1));
    testsupport::await(ItemApis::update(Json { { "id", 8 } }, { {}, 2 }));
    EXPECT_EQ(delays, std::vector<int> { 3000 });
}

TEST_F(RestBase, RemoveAddressesTheTransformedIdAndMissingIdsAddressNull)
{
    testsupport::await(MarkedApis::remove(Json { { "id", 4 } }));
    const auto removed = server.last(QStringLiteral("/rest/zub_marked/4"), QStringLiteral("DELETE"));
    EXPECT_EQ(removed.json["v"], 3);

    // Without an id, update and remove both put the word null into the path and still send.
    // getById behaves differently and refuses such a map.
    server.setHandler(QString(), QStringLiteral("/rest/zub_items/null"), [](const auto&) { return Reply::ok(); });
    testsupport::await(ItemApis::update(Json { { "name", "x" } }));
    testsupport::await(ItemApis::remove(Json::object()));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_items/null"), QStringLiteral("PUT")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_items/null"), QStringLiteral("DELETE")), 1);

    // The ids travel in the body of a DELETE to the collection path itself, not in the path.
    testsupport::await(ItemApis::removeList(0, Json { { "ids", { 1, 2 } } }));
    const auto list = server.last(QStringLiteral("/rest/zub_items"), QStringLiteral("DELETE"));
    EXPECT_EQ(list.json["ids"], Json::array({ 1, 2 }));
}

TEST_F(RestBase, IdsAreOnePathSegment)
{
    // The handler is registered under the decoded path; only rawPath below shows the encoding.
    // Unescaped, the slash in "a/b?c" would start another segment and the question mark would
    // start the query.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/rest/zub_items/a/b?c"), [](const auto&) {
        return Reply::ok({ { "id", 1 } });
    });
    testsupport::await(ItemApis::getById(Json { { "id", "a/b?c" } }));
    const auto logged = server.last(QStringLiteral("/rest/zub_items/a/b?c"), QStringLiteral("GET"));
    EXPECT_EQ(logged.rawPath, "/rest/zub_items/a%2Fb%3Fc");
    EXPECT_EQ(logged.queryValue("id"), "a/b?c");
}

TEST_F(RestBase, GetByIdRequestsThePathWithTheWholeMapAsQuery)
{
    server.addRecord(QStringLiteral("zub_items"), { { "id", 7 }, { "name", "seven" } });
    const RestItem item = testsupport::await(ItemApis::getById(Json { { "id", 7 }, { "full", true } }));
    EXPECT_EQ(item.name, "seven");
    const auto logged = server.last(QStringLiteral("/rest/zub_items/7"), QStringLiteral("GET"));
    // The map's own keys come first and in their order, followed by the added ones. The id is sent
    // twice, in the path and again in the query.
    EXPECT_EQ(queryKeys(logged), (QStringList { "id", "full", "app", "_v", "_l" }));
    EXPECT_EQ(logged.queryValue("id"), "7");

    // No record 8 was added, so this failure comes from the server's answer, unlike the two below.
    EXPECT_EQ(exceptionOf(ItemApis::getById(Json { { "id", 8 } })).type, "notFound");

    // An absent id and a null id are treated alike: both fail with the translated message.
    for (const Json& map : { Json::object(), Json { { "id", nullptr } } }) {
        const WException error = exceptionOf(ItemApis::getById(map));
        EXPECT_EQ(error.type, "error");
        EXPECT_EQ(error.message, wTr(Msg::messageInvalidParameterIdNotFound));
    }
    // Shows that the id check comes before sending; otherwise the path would have ended in null,
    // as it does for update.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_items/null")), 0);
}

TEST_F(RestBase, ListsAndPages)
{
    answer("GET", "/rest/zub_items", { { "list", { { { "id", 1 } }, { { "id", 2 }, { "name", "b" } } } } });
    const QList<RestItem> items = testsupport::await(ItemApis::getList(Json { { "q", "x" } }));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].name, "b");
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_items")).queryValue("q"), "x");

    const PaginatedResult<RestItem> page = testsupport::await(MarkedApis::getListPaginated(3));
    const auto pageRequest = server.last(QStringLiteral("/rest/zub_marked"), QStringLiteral("GET"));
    // "v" stands after "page" and "limit", so transformRequest runs on the map that already holds
    // them. The limit was not passed, which makes 10 the default.
    EXPECT_EQ(queryKeys(pageRequest).mid(0, 3), (QStringList { "page", "limit", "v" }));
    EXPECT_EQ(pageRequest.queryValue("limit"), "10");
    EXPECT_EQ(page.page, 3); // the stand-in answers page 3 or none: either way 3

    // The page and hasMore columns are compared only in rows where fails is false.
    struct Case {
        const char* name;
        Json answer;
        bool fails;
        qint64 page;
        bool hasMore;
    };
    // Strict about kinds: a page given as text or a total of 2.0 fails the whole call. Only
    // has_more is lenient, where 1 simply counts as not true. With no page in the answer the
    // requested 5 is reported, while a page of 6 in the answer wins over it.
    const std::vector<Case> cases {
        { "no list", Json::object(), true, 0, false },
        { "null answer", nullptr, true, 0, false },
        { "list not a list", { { "list", "x" } }, true, 0, false },
        { "page as text", { { "list", Json::array() }, { "page", "2" } }, true, 0, false },
        { "total as real", { { "list", Json::array() }, { "total", 2.0 } }, true, 0, false },
        { "has_more 1", { { "list", Json::array() }, { "has_more", 1 } }, false, 5, false },
        { "has_more true", { { "list", Json::array() }, { "page", 6 }, { "has_more", true } }, false, 6, true },
    };
    for (const Case& c : cases) {
        answer("GET", "/rest/zub_items", c.answer);
        if (c.fails) {
            EXPECT_EQ(exceptionOf(ItemApis::getListPaginated(5)).type, "error") << c.name;
            continue;
        }
        const PaginatedResult<RestItem> result = testsupport::await(ItemApis::getListPaginated(5));
        EXPECT_EQ(result.page, c.page) << c.name;
        EXPECT_EQ(result.hasMore, c.hasMore) << c.name;
    }

    // A list answer without a list is simply empty.
    for (const Json& data : { Json::object(), Json(nullptr), Json { { "list", 3 } } }) {
        // The same shapes make getListPaginated fail, so the two calls must not share one strict
        // check of "list".
        answer("GET", "/rest/zub_items", data);
        EXPECT_TRUE(testsupport::await(ItemApis::getList()).isEmpty());
    }
}
