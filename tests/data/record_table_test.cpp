// Checks that run over every record: key order, null handling and the copy cycle.
#include "record_registry.h"

#include <gtest/gtest.h>

using namespace recordtest;

// Decode-only records have no key order to check and are skipped. The sample's keys are out of
// order on purpose, so a toJson that kept the input order would fail here.
TEST(Records, WriteTheirKeysInTheFixedOrder)
{
    for (const RecordEntry& record : allRecords()) {
        if (!record.encodes)
            continue;
        EXPECT_EQ(keysOf(record.cycle(json(record.sample))), record.keys) << record.name;
    }
}

TEST(Records, KeepOrRemoveNullsOfAbsentFields)
{
    for (const RecordEntry& record : allRecords()) {
        if (!record.encodes)
            continue;
        // An empty map leaves every field absent, so the output shows the null handling alone.
        // With keepsNulls the full key list must still be written, otherwise no null may stay at
        // the top level. A null inside a nested map is not looked at.
        const Json empty = record.cycle(Json::object());
        if (record.keepsNulls) {
            EXPECT_EQ(keysOf(empty), record.keys) << record.name;
        } else {
            for (const auto& [key, value] : empty.items())
                EXPECT_FALSE(value.is_null()) << record.name << "." << key;
        }
    }
}

TEST(Records, SurviveTheEncodeDecodeCopy)
{
    for (const RecordEntry& record : allRecords()) {
        if (!record.encodes)
            continue;
        const Json sample = json(record.sample);
        EXPECT_TRUE(record.copyEquals(sample)) << record.name;
        const Json once = record.cycle(sample);
        // The second pass is compared with the first and not with the sample, because the first
        // may reorder keys: {b, a} becomes {a, b} and must then stay so.
        EXPECT_EQ(WJson::dump(record.cycle(once)), WJson::dump(once)) << record.name;
        // Every value of the full sample comes back (nested maps compared as JSON).
        for (const auto& [key, value] : sample.items()) {
            if (key != "created_time" && key != "updated_time") {
                // A key lost in the cycle reads as null here, which differs from a non-null sample
                // value and is reported by record and key.
                EXPECT_TRUE(sameValue(once.value(key, Json()), value)) << record.name << "." << key;
            }
        }
    }
}

TEST(Records, FailOnAMapThatIsNotAMap)
{
    // Decode-only records take part too. The four texts are valid JSON, so json() parses them and
    // the exception has to come from cycle.
    for (const RecordEntry& record : allRecords())
        for (const char* text : { "[]", "null", "1", "\"x\"" })
            EXPECT_THROW(record.cycle(json(text)), WJsonDecodeError) << record.name << " " << text;
}
