#include "kit/w_list_utils.h"
#include "kit/w_map_utils.h"
#include "kit/w_string_utils.h"

#include <QList>
#include <QMap>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

Json obj(const char* text)
{
    return Json::parse(text);
}

} // namespace

TEST(WMapUtils, CleaningPickOmitAndMerge)
{
    EXPECT_EQ(WMapUtils::clearNull(obj(R"({"a":null,"b":null})")), Json::object());
    EXPECT_EQ(WMapExtension::clearNull(obj(R"({"a":1,"b":null,"c":{"d":null}})")).dump(), R"({"a":1,"c":{"d":null}})");

    EXPECT_EQ(WMapUtils::castToPayload(obj("[1,2]")), Json::object());
    EXPECT_EQ(WMapUtils::castToPayload(obj(R"({"a":1})")), obj(R"({"a":1})"));
    EXPECT_EQ(WMapUtils::castToPayload(std::map<int, int> { { 1, 10 }, { 2, 20 } }).dump(), R"({"1":10,"2":20})");
    EXPECT_EQ(WMapUtils::castToPayload(QMap<QString, QString> { { "k", "v" } }).dump(), R"({"k":"v"})");

    const Json map = obj(R"({"a":1,"b":null,"c":3})");
    EXPECT_EQ(WMapUtils::pick(map, { "b", "a", "missing", "b" }).dump(), R"({"b":null,"a":1})");
    EXPECT_EQ(WMapUtils::omit(map, { "a", "zzz" }).dump(), R"({"b":null,"c":3})");

    EXPECT_EQ(WMapUtils::merge({ obj(R"({"a":1,"b":2})"), obj(R"({"c":3,"a":9})") }).dump(), R"({"a":9,"b":2,"c":3})");
    EXPECT_EQ(WMapUtils::merge({}), Json::object());
    EXPECT_EQ(WMapExtension::merge(obj(R"({"x":1,"y":2})"), obj(R"({"z":0,"x":5})")).dump(), R"({"x":5,"y":2,"z":0})");
    // Inputs stay unchanged.
    EXPECT_EQ(map.dump(), R"({"a":1,"b":null,"c":3})");

    const auto entries = WMapUtils::toEntries(obj(R"({"b":1,"a":2})"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, QStringLiteral("b"));
    EXPECT_EQ(entries[1].value, Json(2));
    EXPECT_EQ(WMapExtension::wToEntries(Json::object()).size(), 0u);
}

TEST(WMapUtils, IsEqual)
{
    EXPECT_TRUE(WMapUtils::isEqual(obj(R"({"x":null})"), obj(R"({"y":null})")));
    EXPECT_TRUE(WMapUtils::isEqual(obj(R"({"a":1,"b":"t"})"), obj(R"({"b":"t","a":1})")));
    EXPECT_FALSE(WMapUtils::isEqual(obj(R"({"a":1})"), obj(R"({"a":1,"b":2})")));
    // Nested values compare by value.
    EXPECT_TRUE(WMapUtils::isEqual(obj(R"({"l":[1,2]})"), obj(R"({"l":[1,2]})")));
    EXPECT_FALSE(WMapUtils::isEqual(obj(R"({"l":[1,2]})"), obj(R"({"l":[2,1]})")));
}

TEST(WMapUtils, ToJsonStringNeverFails)
{
    EXPECT_EQ(WCommonMapExtension::toJsonString(obj(R"({"a":[1,true,null],"b":{"c":"d"}})")),
        QStringLiteral(R"({"a":[1,true,null],"b":{"c":"d"}})"));
    Json bad = Json::object();
    bad["text"] = std::string("\xff\xfe");
    EXPECT_EQ(WCommonMapExtension::toJsonString(bad), QString());
}

TEST(WMapUtils, HashKeyIgnoresEntryOrderButNotListOrder)
{
    EXPECT_EQ(WMapUtils::getHashKey(Json::object()), QStringLiteral("0"));
    EXPECT_EQ(WMapUtils::getHashKey(obj(R"({"a":1,"b":{"x":true,"y":null},"c":"t"})")),
        WMapUtils::getHashKey(obj(R"({"c":"t","b":{"y":null,"x":true},"a":1})")));
    EXPECT_NE(WMapUtils::getHashKey(obj(R"({"l":[1,2]})")), WMapUtils::getHashKey(obj(R"({"l":[2,1]})")));
    EXPECT_NE(WMapUtils::getHashKey(obj(R"({"a":1})")), WMapUtils::getHashKey(obj(R"({"a":2})")));
    // The key is the hash of the sorted entry texts joined with ",".
    EXPECT_EQ(WMapUtils::getHashKey(obj(R"({"b":"x","a":[1,"s",null]})")),
        WStringUtils::hash(QStringLiteral("a:1,s,null,b:x")));
    EXPECT_EQ(WMapUtils::getHashKey(obj(R"({"n":{"k":false}})")),
        WStringUtils::hash(QStringLiteral("n:") + WStringUtils::hash(QStringLiteral("k:false"))));
}

TEST(WListUtils, SearchesAndTransforms)
{
    const QList<int> numbers { 5, 8, 13 };
    auto even = [](int v, int, const QList<int>&) { return v % 2 == 0; };
    EXPECT_EQ(WListUtils::find(numbers, even), 8);
    EXPECT_EQ(WListUtils::find(QList<int> {}, even), std::nullopt);
    EXPECT_EQ(WListUtils::findIndex(numbers, even), 1);
    EXPECT_EQ(WListUtils::findIndex(numbers, [](int, int, const QList<int>&) { return false; }), -1);
    EXPECT_TRUE(WListUtils::contains(numbers, even));
    const QList<std::optional<int>> holes { std::nullopt, 1 };
    EXPECT_FALSE(WListUtils::contains(holes, [](const std::optional<int>& v, int, const auto&) { return !v; }));
    EXPECT_EQ(WListUtils::map(numbers, [](int v, int i, const QList<int>&) { return QString::number(v * 10 + i); }),
        (QList<QString> { "50", "81", "132" }));
    EXPECT_EQ(WListUtils::filter(numbers, [](int v, int, const QList<int>&) { return v > 6; }), (QList<int> { 8, 13 }));
    EXPECT_EQ(WListUtils::sort(numbers, [](int a, int b) { return b - a; }), (QList<int> { 13, 8, 5 }));
    EXPECT_EQ(numbers, (QList<int> { 5, 8, 13 }));
    EXPECT_EQ(WListUtils::clearNull(QList<std::optional<int>> { 1, std::nullopt, 3 }), (QList<int> { 1, 3 }));
    EXPECT_EQ(WListUtils::cumulativeSum(QList<int> { 1, 2, 3 }), (QList<int> { 1, 3, 6 }));
    EXPECT_TRUE(WListUtils::cumulativeSum(QList<double> {}).isEmpty());
    EXPECT_EQ(WListUtils::insertBetweenGap(QList<int> { 1, 2, 3 }, 0), (QList<int> { 1, 0, 2, 0, 3 }));
    EXPECT_EQ(WListUtils::insertBetweenGap(QList<int> { 7 }, 0), (QList<int> { 7 }));
    EXPECT_TRUE(WListUtils::shallowEqual(QList<int> { 1, 2 }, QList<int> { 1, 2 }));
    EXPECT_FALSE(WListUtils::shallowEqual(QList<int> { 1, 2 }, QList<int> { 1 }));
    EXPECT_TRUE(WListUtils::isEmpty(std::vector<int> {}));
}

TEST(WListUtils, CallbackFailuresAndGrowingLists)
{
    const QList<int> numbers { 1, 2, 3 };
    EXPECT_THROW(WListUtils::find(numbers, [](int, int, const QList<int>&) -> bool { throw std::runtime_error("x"); }),
        std::runtime_error);
    QList<int> seen;
    WListUtils::forEach(numbers, [&](int v, int, const QList<int>&) {
        seen.append(v);
        if (v == 1)
            throw std::runtime_error("first fails");
    });
    EXPECT_EQ(seen, numbers);

    // The length is read again before each step: appended elements are visited too.
    QList<int> growing { 1, 2 };
    QList<int> visited;
    WListUtils::forEach(growing, [&](int v, int, const QList<int>&) {
        visited.append(v);
        if (v < 3)
            growing.append(v + 2);
    });
    EXPECT_EQ(visited, (QList<int> { 1, 2, 3, 4 }));
}

TEST(WListUtils, LimitAndNullableLists)
{
    const QList<int> four { 1, 2, 3, 4 };
    const QList<int> limited = WListUtils::limit(four);
    EXPECT_TRUE(limited.isSharedWith(four)); // that very list
    EXPECT_EQ(WListUtils::limit(QList<int> { 1, 2, 3, 4, 5 }), four);
    EXPECT_EQ(WListUtils::limit(std::vector<int> { 1, 2, 3, 4, 5, 6 }).size(), 4u);

    EXPECT_TRUE(WNullListExtension::isBlank(std::optional<QList<int>> {}));
    EXPECT_TRUE(WNullListExtension::isBlank(std::optional<QList<int>> { QList<int> {} }));
    EXPECT_FALSE(WNullListExtension::isNotBlank(std::optional<QList<int>> {}));
    EXPECT_TRUE(WNullListExtension::isNotBlank(std::optional<QList<int>> { QList<int> { 1 } }));
}
