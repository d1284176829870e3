/*
 * Pins down how single settings are read from the server's JSON configuration: a value is used
 * only if it has exactly the kind asked for, and otherwise the caller's default is returned. The
 * tests put one value under the key "k" and pass it through the typed getters, first scalars, then
 * missing values, lists and maps. Nothing is converted, partly accepted or merged. The last test
 * checks that a wrong kind is logged by key without revealing the value.
 */
#include "data/config/config_lookup.h"
#include "kit/i18n_fixture.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using nlohmann::ordered_json;

namespace {

// Passing null still creates the key, which is a different case from a configuration that lacks
// it.
ordered_json withValue(const ordered_json& value)
{
    ordered_json config = ordered_json::object();
    config["k"] = value;
    return config;
}

struct KindCase {
    const char* label;
    ordered_json value;
};

// One value of every JSON kind the server could send.
const std::vector<KindCase>& everyKind()
{
    // Includes near misses on purpose: 1.0 is whole but still a real, "7" and "true" are texts,
    // and the largest unsigned number does not fit a signed 64-bit integer.
    static const std::vector<KindCase> cases {
        { "int", 7 },
        { "negative int", -3 },
        { "real", 7.5 },
        { "whole real", 1.0 },
        { "bool", true },
        { "text", "7" },
        { "text true", "true" },
        { "list", ordered_json::array({ 1, 2 }) },
        { "map", ordered_json::object({ { "a", 1 } }) },
        { "huge unsigned", std::numeric_limits<std::uint64_t>::max() },
    };
    return cases;
}

} // namespace

TEST(ConfigLookup, ScalarKindsAreStrict)
{
    for (const KindCase& c : everyKind()) {
        SCOPED_TRACE(c.label);
        const ordered_json config = withValue(c.value);
        // The JSON library counts unsigned numbers as integers too, so the huge value is excluded
        // by its label: it cannot be held in qint64 and must give the default 99.
        const bool isInt = c.value.is_number_integer() && std::string(c.label) != "huge unsigned";

        EXPECT_EQ(configGetInt(config, "k", 99), isInt ? c.value.get<qint64>() : 99);
        // Whole numbers are not widened: 7 read as a real gives the default 0.5, just as 1.0 read
        // as an integer gives 99.
        EXPECT_EQ(configGetReal(config, "k", 0.5), c.value.is_number_float() ? c.value.get<double>() : 0.5);
        EXPECT_EQ(configGetOptionalReal(config, "k"),
            c.value.is_number_float() ? std::optional(c.value.get<double>()) : std::nullopt);
        EXPECT_EQ(configGetBool(config, "k", false), c.value.is_boolean() ? c.value.get<bool>() : false);
        EXPECT_EQ(configGetText(config, "k", "dflt"),
            c.value.is_string() ? QString::fromStdString(c.value.get<std::string>()) : QString("dflt"));
    }
}

TEST(ConfigLookup, MissingOrNullGivesTheDefault)
{
    // Covers an absent key, a null value, and configurations that are not objects at all: null, a
    // number and a list. None of them may throw.
    for (const ordered_json& config :
        { ordered_json::object(), withValue(nullptr), ordered_json(), ordered_json(5), ordered_json::array({ 1 }) }) {
        EXPECT_EQ(configGetInt(config, "k", 4), 4);
        EXPECT_EQ(configGetReal(config, "k", 0.11), 0.11);
        EXPECT_EQ(configGetOptionalReal(config, "k"), std::nullopt);
        EXPECT_TRUE(configGetBool(config, "k", true));
        EXPECT_EQ(configGetText(config, "k", "d"), "d");
        EXPECT_EQ(configGetOptionalText(config, "k", QString("d")), QString("d"));
        // Without a default, the optional getter reports absence as an empty optional and not as
        // an empty text.
        EXPECT_EQ(configGetOptionalText(config, "k"), std::nullopt);
        EXPECT_EQ(configGetIntList(config, "k", { 9, 50 }), QList<qint64>({ 9, 50 }));
        EXPECT_EQ(configGetTextList(config, "k", { "a" }), QStringList({ "a" }));
        EXPECT_EQ(configGetMap(config, "k", { { "d", 1 } }), ordered_json({ { "d", 1 } }));
    }
}

TEST(ConfigLookup, ListsNeedEveryElementOfTheKind)
{
    const QList<qint64> intDefault { 9, 50 };
    const QStringList textDefault { "en-US", "en" };
    struct Case {
        const char* label;
        ordered_json value;
        QList<qint64> ints;
        QStringList texts;
    };
    // One element of the wrong kind rejects the whole list: { 3, 4.0 } gives { 9, 50 }, not { 3 }.
    // An empty list has no wrong element, so it counts as valid for both getters and replaces the
    // default.
    const std::vector<Case> cases {
        { "whole numbers", { 3, 4 }, { 3, 4 }, textDefault },
        { "texts", { "a", "b" }, intDefault, { "a", "b" } },
        { "empty list replaces the default", ordered_json::array(), {}, {} },
        { "one real among whole numbers", { 3, 4.0 }, intDefault, textDefault },
        { "one number among texts", { "a", 1, "b" }, intDefault, textDefault },
        { "a null element", { "a", nullptr }, intDefault, textDefault },
        { "not a list", "a,b", intDefault, textDefault },
        { "a map", { { "a", 1 } }, intDefault, textDefault },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ordered_json config = withValue(c.value);
        EXPECT_EQ(configGetIntList(config, "k", intDefault), c.ints);
        EXPECT_EQ(configGetTextList(config, "k", textDefault), c.texts);
    }
}

TEST(ConfigLookup, MapsAreCopiedWholeOrNotAtAll)
{
    const ordered_json defaults { { "podcast", "p" }, { "quiz", "q" } };
    // The defaults are not merged in: "podcast" is absent from the result because the server's map
    // lacks it. An empty map likewise wins over the defaults.
    EXPECT_EQ(configGetMap(withValue({ { "quiz", "x" } }), "k", defaults), ordered_json({ { "quiz", "x" } }));
    EXPECT_EQ(configGetMap(withValue(ordered_json::object()), "k", defaults), ordered_json::object());
    EXPECT_EQ(configGetMap(withValue(ordered_json::array({ "quiz" })), "k", defaults), defaults);
    // A text that looks like JSON is not parsed, so it counts as the wrong kind.
    EXPECT_EQ(configGetMap(withValue("{}"), "k", defaults), defaults);
}

TEST(ConfigLookup, WrongKindIsReportedWithoutTheValue)
{
    // The report is written only in development builds; elsewhere there would be no output to
    // examine.
    if (!WLogger::developmentBuild())
        GTEST_SKIP() << "development lines are off in this build";
    const ordered_json config { { "aw_rw_sk", 5151 }, { "max_history", 2.5 }, { "missing_is_silent", nullptr } };
    // Capturing has to start before the getters run, since they write their report during the
    // call.
    kittest::StderrCapture capture;
    EXPECT_EQ(configGetText(config, "aw_rw_sk", ""), "");
    EXPECT_EQ(configGetInt(config, "max_history", 0), 0);
    EXPECT_EQ(configGetInt(config, "missing_is_silent", 1), 1);
    const QString out = capture.text();
    // Two values have the wrong kind, 5151 read as text and 2.5 read as an integer, so two lines
    // are expected. The null counts as missing and logs nothing.
    EXPECT_EQ(out.count("failed to get config: "), 2) << out.toStdString();
    EXPECT_TRUE(out.contains("aw_rw_sk"));
    EXPECT_FALSE(out.contains("5151"));
    EXPECT_FALSE(out.contains("missing_is_silent"));
}
