// The field-table codec itself, on a small record made for the test.
#include "kit/models/w_record_codec.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

namespace {

// The small record that Outer nests, once directly and once in a list. Its defaulted comparison is
// needed by Outer's own, which compares both of those members.
struct Inner {
    std::optional<QString> name;
    std::optional<qint64> n;
    static Inner fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const Inner&) const = default;
};

// Has a member for each kind of field the tests cover: optional scalars, a date, a nested record,
// a list of records, a list of texts and a plain text with a fallback.
struct Outer {
    std::optional<qint64> id;
    std::optional<double> ratio;
    std::optional<bool> on = true; // a default in code, absent when decoded without the key
    std::optional<WDateTime> at;
    std::optional<Inner> inner;
    QList<Inner> items;
    std::optional<QStringList> words;
    QString label;
    static Outer fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const Outer&) const = default;
};

// The table is built on the first call and shared by later ones, so encoding and decoding go
// through the same field list.
const WRecordCodec<Inner>& innerCodec()
{
    static const WRecordCodec<Inner> codec({ wField("name", &Inner::name), wField("n", &Inner::n) });
    return codec;
}

// Chooses between two tables for the same record. The Keep table has all the members and serves
// fromJson and toJson; the Remove table lists three of them and is used directly by a test.
const WRecordCodec<Outer>& outerCodec(WNulls nulls)
{
    // The order of this table is the order of the encoded keys. Without the key, items decodes to
    // an empty list and label to "none".
    static const WRecordCodec<Outer> keep(
        {
            wField("id", &Outer::id),
            wField("ratio", &Outer::ratio),
            wField("on", &Outer::on),
            wField("at", &Outer::at),
            wWithoutNulls(wField("inner", &Outer::inner)),
            wFieldOr("items", &Outer::items),
            wField("words", &Outer::words),
            wFieldOr("label", &Outer::label, QStringLiteral("none")),
        },
        WNulls::Keep);
    // Here inner is not wrapped in wWithoutNulls, so nulls inside it survive although the outer
    // ones are removed.
    static const WRecordCodec<Outer> remove(
        { wField("id", &Outer::id), wField("ratio", &Outer::ratio), wField("inner", &Outer::inner) }, WNulls::Remove);
    return nulls == WNulls::Keep ? keep : remove;
}

Inner Inner::fromJson(const Json& map)
{
    return innerCodec().decode(map);
}
Json Inner::toJson() const
{
    return innerCodec().encode(*this);
}
Outer Outer::fromJson(const Json& map)
{
    return outerCodec(WNulls::Keep).decode(map);
}
Json Outer::toJson() const
{
    return outerCodec(WNulls::Keep).encode(*this);
}

} // namespace

TEST(WRecordCodec, EncodesInTableOrderWithNullsAndDefaults)
{
    const Outer empty = Outer::fromJson(json("{}"));
    // Decoding overwrites the member initialiser: a missing key gives no value, not the true that
    // a freshly constructed Outer holds.
    EXPECT_EQ(empty.on, std::nullopt);
    EXPECT_EQ(empty.label, QStringLiteral("none"));
    EXPECT_EQ(WJson::dump(empty.toJson()),
        R"({"id":null,"ratio":null,"on":null,"at":null,"inner":null,"items":[],"words":null,"label":"none"})");
    EXPECT_EQ(Outer().on, true);

    Outer record;
    record.id = 3;
    record.inner = Inner { QStringLiteral("a"), std::nullopt };
    // Removal works on one level: the unset ratio goes, but "n":null inside inner stays. The Keep
    // table does the reverse for inner, as the next check shows.
    EXPECT_EQ(WJson::dump(outerCodec(WNulls::Remove).encode(record)), R"({"id":3,"inner":{"name":"a","n":null}})");
    EXPECT_EQ(WJson::dump(record.toJson()["inner"]), R"({"name":"a"})");
}

TEST(WRecordCodec, DecodesNestedRecordsListsAndDates)
{
    const std::string text
        = R"({"id":-5,"ratio":2.0,"on":false,"at":"2025-03-04T09:15:02.000Z",)"
          R"("inner":{"name":"x","n":1},"items":[{"name":"y","n":null}],"words":["a","b"],"label":""})";
    const Outer record = Outer::fromJson(json(text));
    EXPECT_EQ(record.id, -5);
    EXPECT_EQ(record.ratio, 2.0);
    EXPECT_EQ(record.at->toIso8601String(), QStringLiteral("2025-03-04T09:15:02.000Z"));
    // Stops the test on a wrong size, because the next check indexes the list.
    ASSERT_EQ(record.items.size(), 1);
    EXPECT_EQ(record.items[0].name, QStringLiteral("y"));
    EXPECT_EQ(record.words, QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    // An empty text that is present counts as a value, so the fallback "none" is not used.
    EXPECT_EQ(record.label, QString());
    EXPECT_EQ(wCopyRecord(record), record);
    // The item keeps its "n":null, since the items field is not wrapped to drop nulls as inner is.
    EXPECT_EQ(WJson::dump(record.toJson()),
        R"({"id":-5,"ratio":2.0,"on":false,"at":"2025-03-04T09:15:02.000Z","inner":{"name":"x","n":1},)"
        R"("items":[{"name":"y","n":null}],"words":["a","b"],"label":""})");
}

TEST(WRecordCodec, AnyMistypedValueFailsTheWholeRecordWithItsPath)
{
    // Each row pairs a map with the path its error must carry. Dots join nested keys and brackets
    // hold a zero-based index, so a bad name in the second item gives "items[1].name". Numbers are
    // strict both ways: 1.0 is no integer and 1 is no real.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"id":"7"})", "id" },
        { R"({"id":1.0})", "id" },
        { R"({"ratio":1})", "ratio" },
        { R"({"on":1})", "on" },
        { R"({"at":"soon"})", "at" },
        { R"({"inner":"x"})", "inner" },
        { R"({"inner":{"n":"1"}})", "inner.n" },
        { R"({"items":{}})", "items" },
        { R"({"items":[{"name":"ok"},{"name":3}]})", "items[1].name" },
        { R"({"items":[null]})", "items[0]" },
        { R"({"words":["a",1]})", "words[1]" },
        { R"({"label":false})", "label" },
    };
    for (const auto& [text, path] : cases) {
        try {
            Outer::fromJson(json(text));
            // Reached when the decoding did not throw, which is a failure for these rows.
            ADD_FAILURE() << "decoded " << text;
        } catch (const WJsonDecodeError& error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(path)) << text;
        }
    }
    EXPECT_THROW(Outer::fromJson(json("[]")), WJsonDecodeError);
    EXPECT_THROW(wFromRawJson<Outer>(QStringLiteral("[1]")), WJsonDecodeError);
    // Unfinished text must surface as the decoding error too, not as the parser's own exception.
    EXPECT_THROW(wFromRawJson<Outer>(QStringLiteral("{")), WJsonDecodeError);
}
