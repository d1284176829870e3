// Random JSON shapes fed to every record's fromJson: each either decodes or throws the
// decoding error, and a decoded record re-encodes stably. Seeded, so runs repeat.
#include "data/extensions/note_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "record_registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

using namespace recordtest;

namespace {

// Makes JSON values from a seeded generator, either from nothing with value() or by altering a
// sample with mutate(). Keys are drawn from the registered samples, so random maps often hit
// members that the records read. All choices come from one generator, so an added or reordered
// draw changes the shapes that follow it.
class ShapeMaker {
public:
    // The keys have to be collected before the first shape is made, since key() needs a non-empty
    // list to pick from.
    explicit ShapeMaker(unsigned seed)
        : m_random(seed)
    {
        for (const RecordEntry& record : allRecords())
            collectKeys(json(record.sample));
    }

    Json value(int depth)
    {
        // Cases 0 to 5 are scalars. Beyond depth 2 the lists and maps are no longer offered, which
        // ends the recursion: starting at depth 0, the deepest container sits at depth 2 and holds
        // scalars.
        switch (pick(depth > 2 ? 6 : 8)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2: {
            const std::int64_t ints[] = { 0, 1, -1, 7, 3, 128, 65536, -7, std::numeric_limits<std::int64_t>::max(),
                std::numeric_limits<std::int64_t>::min() };
            return ints[pick(std::size(ints))];
        }
        case 3: {
            // Includes whole reals, which integer members may refuse, and values far outside the
            // 64-bit integer range.
            const double reals[] = { 0.0, 1.0, -0.0, 0.5, 12.9, -1.5, 1e300, -1e300, 1e-9 };
            return reals[pick(std::size(reals))];
        }
        case 4:
            // Gives the largest unsigned value or the one below it; neither fits a signed 64-bit
            // integer.
            return std::numeric_limits<std::uint64_t>::max() - pick(2);
        case 5:
            return text();
        case 6: {
            Json list = Json::array();
            for (size_t i = pick(4); i > 0; --i)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Json map = Json::object();
            // Draws up to four entries; a key drawn twice overwrites the earlier one, so the map
            // may end up smaller.
            for (size_t i = pick(5); i > 0; --i)
                map[key()] = value(depth + 1);
            return map;
        }
        }
    }

    // The sample with some entries replaced, removed or added, at every depth.
    Json mutate(const Json& original, int depth)
    {
        if (original.is_object()) {
            Json out = Json::object();
            for (const auto& [k, v] : original.items()) {
                // Out of ten rolls, 0 drops the entry, 1 and 2 replace its value, and the other
                // seven keep the key and descend into the value.
                const size_t roll = pick(10);
                if (roll == 0)
                    continue;
                out[k] = roll <= 2 ? value(depth + 1) : mutate(v, depth + 1);
            }
            // One time in four an entry is added. Its key may already be there, in which case the
            // value is replaced instead.
            if (pick(4) == 0)
                out[key()] = value(depth + 1);
            return out;
        }
        if (original.is_array()) {
            Json out = Json::array();
            for (const Json& v : original)
                out.push_back(pick(6) == 0 ? value(depth + 1) : mutate(v, depth + 1));
            if (pick(4) == 0)
                out.push_back(value(depth + 1));
            return out;
        }
        // A scalar is replaced one time in eight. The depth is not raised, because the new value
        // takes the same place.
        return pick(8) == 0 ? value(depth) : original;
    }

private:
    // The distribution includes both its ends, hence n - 1. A zero n would wrap around to the
    // largest size_t, so callers must pass at least 1.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::string key() { return m_keys[pick(m_keys.size())]; }

    std::string text()
    {
        // Mixes plain words with dates in several forms, a day that does not exist, years of more
        // than four digits, JSON held inside text, non-ASCII characters and an unfinished brace.
        const char* texts[] = { "", "x", "7", "true", "2025-03-04 09:15:02", "2025-03-04T09:15:02.123456Z",
            "2025-02-30", "+275760-09-13T00:00:00.000Z", "999999-12-31T23:59:59Z", "{\"duration\":3,\"url\":[1]}",
            "{\"duration\":\"3\"}", "[[1,\"a\"],\"junk\"]", "[1,2]", "(translation: x)", "\xF0\x9F\x8E\x89 caf\xC3\xA9",
            "{" };
        return texts[pick(std::size(texts))];
    }

    // Walks maps and lists to gather the keys at every level. The set keeps out duplicates, so a
    // key shared by many records is no likelier to be picked, and the vector allows picking by
    // index.
    void collectKeys(const Json& value)
    {
        if (value.is_object()) {
            for (const auto& [k, v] : value.items()) {
                if (m_seen.insert(k).second)
                    m_keys.push_back(k);
                collectKeys(v);
            }
        } else if (value.is_array()) {
            for (const Json& v : value)
                collectKeys(v);
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_keys;
    std::set<std::string> m_seen;
};

} // namespace

TEST(RecordFuzz, EveryShapeDecodesOrFailsWithTheDecodingError)
{
    ShapeMaker maker(20250304);
    int decoded = 0;
    int failed = 0;
    for (const RecordEntry& record : allRecords()) {
        const Json sample = json(record.sample);
        for (int round = 0; round < 300; ++round) {
            // Every third round starts from nothing and the others alter the sample, giving 100
            // and 200 rounds for each record.
            const Json shape = round % 3 == 0 ? maker.value(0) : maker.mutate(sample, 0);
            try {
                const Json encoded = record.cycle(shape);
                ++decoded;
                // Decode-only records return a null value from cycle, which cannot be compared
                // after a second pass.
                if (record.encodes) {
                    // The comparison is with the first encoding, not with the shape, because
                    // decoding may drop unknown keys or fill in fallbacks.
                    EXPECT_EQ(WJson::dump(record.cycle(encoded)), WJson::dump(encoded))
                        << record.name << " " << WJson::dump(shape);
                }
            } catch (const WJsonDecodeError&) {
                ++failed;
            } catch (const std::exception& other) {
                // An exception of another type is reported with the record and the shape, enough
                // to reproduce it by hand.
                ADD_FAILURE() << record.name << " threw " << other.what() << " for " << WJson::dump(shape);
            }
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(failed, 0);
}

// A document nested 10,000 levels deep under any key of any record: its text is refused where it
// is parsed, and a value built that deep in memory decodes or fails with the decoding error;
// neither takes the stack down.
TEST(RecordFuzz, DeeplyNestedDocumentsGiveTheDecodingError)
{
    const std::string deepText = std::string(10000, '[') + std::string(10000, ']');
    std::string deepMapText;
    for (int i = 0; i < 10000; ++i)
        deepMapText += "{\"a\":";
    deepMapText += "1" + std::string(10000, '}');
    for (const RecordEntry& record : allRecords()) {
        const Json sample = json(record.sample);
        for (const auto& entry : sample.items()) {
            const std::string key = entry.key();
            SCOPED_TRACE(record.name + "." + key);
            const std::string* const deeps[] = { &deepText, &deepMapText };
            for (const std::string* deep : deeps) {
                Json marked = sample;
                // The deep text is spliced in as characters after the dump, so no deep value is
                // built or written on the way. The marker with its two quotes is 8 characters
                // long, which is the length replaced below.
                marked[key] = "@deep@";
                std::string text = WJson::dump(marked);
                text.replace(text.find("\"@deep@\""), 8, *deep);
                EXPECT_THROW(record.cycle(WJson::parse(text)), WJsonDecodeError);
            }
            Json inMemory = sample;
            // The plain parser has no depth limit: it builds the value without recursion.
            inMemory[key] = Json::parse(deepText);
            // Unlike the text above, a value already in memory may decode, for instance when the
            // member's type does not matter, so both outcomes are accepted here.
            try {
                record.cycle(inMemory);
            } catch (const WJsonDecodeError&) {
            } catch (const std::exception& other) {
                ADD_FAILURE() << other.what();
            }
        }
    }
}

// The request forms read the same shapes: they too either work or throw the decoding error.
TEST(RecordFuzz, RequestFormsNeverFailOtherwise)
{
    ShapeMaker maker(7);
    // Finds a sample by record name; an unknown name gives an empty map, which the mutations can
    // still work on.
    const auto sampleOf = [](const std::string& name) {
        for (const RecordEntry& record : allRecords())
            if (record.name == name)
                return json(record.sample);
        return Json::object();
    };
    const Json source = sampleOf("SourceModel");
    const Json note = sampleOf("NoteModel");
    const char* types[] = { "audio2", "audio3", "youtube", "image", "text", "pdf2" };
    const qint64 stats[] = { 0, 2, 4, 8, 0x80, 0x2000, 0x4000, 0x8000, 0x10000 };
    for (int round = 0; round < 400; ++round) {
        Json sourceShape = maker.mutate(source, 0);
        if (sourceShape.is_object() && round % 2 == 0)
            sourceShape["type"] = types[round % std::size(types)];
        try {
            // The decoded source goes on through the lazy readers and a round trip as a request.
            // The results are dropped, because what is tested is which exceptions can come out.
            const SourceModel decoded = NoteSourceModelExtension::fromRequest(sourceShape);
            NoteSourceModelExtension::lazyAudioTranscripts(decoded);
            NoteSourceModelExtension::lazySourceImages(decoded);
            NoteSourceModelExtension::fromRequest(NoteSourceModelExtension::toRequest(decoded));
        } catch (const WJsonDecodeError&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << "source: " << other.what() << " for " << WJson::dump(sourceShape);
        }

        Json noteShape = maker.mutate(note, 0);
        if (noteShape.is_object()) {
            // Sets a stat from the list in every round, cycling through the values, so the mutated
            // stat does not decide which one is tried.
            noteShape["stat"] = stats[round % std::size(stats)];
            // Every third round has no data, so the conversion also has to cope with its absence.
            if (round % 3 == 0)
                noteShape.erase("data");
        }
        try {
            NoteModel decoded = NoteModelExtension::fromRequest(noteShape);
            NoteModelExtension::fromRequest(NoteModelExtension::toRequest(decoded, 5));
        } catch (const WJsonDecodeError&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << "note: " << other.what() << " for " << WJson::dump(noteShape);
        }
    }
}
