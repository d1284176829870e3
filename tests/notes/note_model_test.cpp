/*
 * Pins down how a note's kind, payload, titles and flags are encoded and read back. `stat` holds
 * the kind as bits, `content` holds the payload as JSON text, and the lazy accessors decode that
 * text on demand and may keep the result in the note. Several tests therefore change `content` or
 * drop the decoded member by hand, to see which of the two is read. The length tests also depend
 * on mountConfig, because the answer limit differs with and without a configuration holder.
 */
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "notes_fixture.h"

#include <functional>

using namespace notestest;
namespace N = NoteModelExtension;

namespace {

// `content` is a string that itself holds JSON, so the answer takes a second parse. Lengths
// measured on the result are those of the decoded text, without JSON escapes.
QString contentAnswer(const Json& map)
{
    return WJson::toText(WJson::parse(std::string_view(map["content"].get<std::string>()))["answer"]);
}

} // namespace

TEST(NoteStatTable, EveryTypeSetsItsBitsAndReadsBack)
{
    struct Row {
        const char* type;
        qint64 bits;
        // Differs from `type` where several names share bits: "custom_7" reads back as "summary"
        // and "magazine" as "table".
        const char* readBack;
    };
    const Row rows[] = {
        { "custom_7", 0x1000 | 0x8, "summary" },
        { "summary", 0x8, "summary" },
        { "quiz", 0x2, "quiz" },
        { "flash", 0x4, "flash" },
        { "study", 0x10 | 0x8, "study" },
        { "meeting", 0x20 | 0x8, "meeting" },
        { "quotes", 0x40 | 0x8, "quotes" },
        { "todo", 0x80, "todo" },
        { "table", 0x200 | 0x8, "table" },
        { "magazine", 0x200 | 0x8, "table" },
        { "interview", 0x400 | 0x8, "interview" },
        { "recap", 0x800 | 0x8, "recap" },
        { "podcast", 0x2000, "podcast" },
        { "mindmap", 0x4000, "mindmap" },
        { "brainrot", 0x8000, "brainrot" },
        { "chart", 0x10000, "chart" },
        { "rough_notes", 0x20000, "rough_notes" },
        { "feynman", 0x40000 | 0x8, "feynman" },
        { "bulleted", 0x80000 | 0x8, "bulleted" },
        { "email", 0x100000 | 0x8, "email" },
        { "diagram", 0x200000 | 0x8, "diagram" },
        { "discussion", 0x400000 | 0x8, "discussion" },
        { "literature", 0x800000 | 0x8, "literature" },
        { "deep_dive", 0x1000000 | 0x8, "deep_dive" },
        { "presentation", 0x2000000 | 0x8, "presentation" },
        { "study_material", 0x4000000 | 0x8, "study_material" },
        { "task_assignment", 0x8000000 | 0x8, "task_assignment" },
        { "conversation_log", 0x10000000 | 0x8, "conversation_log" },
    };
    for (const Row& row : rows) {
        const qint64 stat = NoteStat::to(QString::fromLatin1(row.type), 0);
        EXPECT_EQ(stat, row.bits) << row.type;
        EXPECT_EQ(NoteStat::getTypeByStat(stat), QString::fromLatin1(row.readBack)) << row.type;
        EXPECT_FALSE(NoteStat::isOthers(stat)) << row.type;
        // The pin survives.
        EXPECT_EQ(NoteStat::to(QString::fromLatin1(row.type), 1), row.bits | 1) << row.type;
    }
    // A name without bits leaves `stat` untouched: 0x81, a pinned to-do, stays 0x81. "Quiz" is
    // among them because names are matched with their case.
    for (const char* unnamed : { "cornell", "problem", "knowledge", "auto_pilot", "", "Quiz" }) {
        EXPECT_EQ(NoteStat::to(QString::fromLatin1(unnamed), 0), 0) << unnamed;
        EXPECT_EQ(NoteStat::to(QString::fromLatin1(unnamed), 0x81), 0x81) << unnamed;
    }
    EXPECT_EQ(NoteStat::getTypeByStat(0), std::nullopt);
    EXPECT_TRUE(NoteStat::isOthers(0));
    // Neither the pin nor the customised bit 0x1000 is a kind by itself. "custom_7" above counts
    // as a summary only through its 0x8.
    EXPECT_TRUE(NoteStat::isOthers(0x1 | 0x1000));
    // Several kind bits read back as the earliest in the fixed order.
    EXPECT_EQ(NoteStat::getTypeByStat(0x10 | 0x40000), QStringLiteral("feynman"));
    // The summary bit is outranked even by a kind with a much higher bit, so the order is not
    // simply that of the bit values.
    EXPECT_EQ(NoteStat::getTypeByStat(0x4000000 | 0x8), QStringLiteral("study_material"));
    EXPECT_EQ(NoteStat::getTypeByStat(0x200 | 0x10000), QStringLiteral("chart"));
    // An earlier type's bits stay when another type is set.
    EXPECT_EQ(NoteStat::to(QStringLiteral("study"), NoteStat::to(QStringLiteral("quiz"), 0)), 0x2 | 0x10 | 0x8);
}

class NoteModelTest : public NotesTest { };

// Each kind's payload survives the server map and comes back from it; the decoded forms,
// "data", "podcast" and "ws_output" never travel.
TEST_F(NoteModelTest, EveryKindRoundTripsThroughTheServerMap)
{
    struct Case {
        const char* name;
        const char* note;
        const char* content; // the packed payload expected in "content"
    };
    // List kinds are packed as an array of strings, each of them a JSON array again: question,
    // answer index and options for a quiz, question and answer for a flash card, title and mark
    // for a to-do. A to-do without a mark gets null in its place. Empty citations are left out of
    // a text payload, while "clip" is added.
    const Case cases[] = {
        { "text", R"({"id":1,"stat":8,"ws_output":"partial","data":{"answer":"A b","citations":[]}})",
            R"({"answer":"A b","clip":[]})" },
        { "quiz", R"({"id":2,"stat":2,"quiz_list":[{"question":"Q","answer":1,"options":["a","b"]}]})",
            R"(["[\"Q\",1,[\"a\",\"b\"]]"])" },
        { "flash", R"({"id":3,"stat":4,"flash_list":[{"question":"Q","answer":"A"}]})", R"(["[\"Q\",\"A\"]"])" },
        { "todo", R"({"id":4,"stat":128,"todo_list":[{"title":"t","is_complete":true},{"title":"u"}]})",
            R"(["[\"t\",true]","[\"u\",null]"])" },
        { "podcast",
            R"({"id":5,"stat":8192,"podcast":{"status":"done","audio_url":"a.mp3","transcript_list":["speaker-1: hi"]}})",
            R"({"status":"done","audio_url":"a.mp3","transcript_list":["speaker-1: hi"]})" },
        { "short video", R"({"id":6,"stat":32768,"brainrot":{"video_id":"v","summary":"s"}})",
            R"({"video_id":"v","summary":"s"})" },
        { "mind map", R"({"id":7,"stat":16384,"mindmap":{"url":"m.png"}})", R"({"url":"m.png"})" },
        { "chart", R"({"id":8,"stat":65536,"mindmap":{"url":"c.png","data":"d"}})", R"({"url":"c.png","data":"d"})" },
    };
    for (const Case& c : cases) {
        NoteModel source = note(c.note);
        const Json map = N::toRequest(source);
        for (const char* stripped : { "quiz_list", "flash_list", "todo_list", "data", "podcast", "ws_output" })
            EXPECT_FALSE(map.contains(stripped)) << c.name << " " << stripped;
        const Json content = WJson::parse(std::string_view(map["content"].get<std::string>()));
        // Nulls are dropped from object payloads only. In a list they carry meaning, such as the
        // missing mark of a to-do, and must match exactly.
        EXPECT_EQ(content.is_object() ? WJson::withoutNulls(content) : content, json(c.content)) << c.name;

        // Built from the map alone and encoded again before an accessor has run, so the second map
        // has to come from `content`.
        NoteModel back = N::fromRequest(map);
        // Same entries; "content" may sit elsewhere in the key order.
        EXPECT_EQ(nlohmann::json::parse(N::toRequest(back).dump()), nlohmann::json::parse(map.dump())) << c.name;
        // The three lists can be compared for every kind, because both sides are empty where the
        // note is of another kind. The optional payloads below are compared only where the source
        // has one.
        EXPECT_EQ(N::lazyQuizList(back), source.quiz_list) << c.name;
        EXPECT_EQ(N::lazyFlashList(back), source.flash_list) << c.name;
        EXPECT_EQ(N::lazyTodoList(back), source.todo_list) << c.name;
        if (source.podcast) {
            EXPECT_EQ(N::lazyPodcast(back), source.podcast) << c.name;
        }
        if (source.brainrot) {
            EXPECT_EQ(N::lazyBrainrot(back), source.brainrot) << c.name;
        }
        if (source.mindmap) {
            EXPECT_EQ(N::lazyMindmap(back), source.mindmap) << c.name;
        }
        if (source.data) {
            // Only the answer is compared, since packing does not keep the rest of the text
            // payload one to one.
            EXPECT_EQ(N::lazyData(back).answer, source.data->answer) << c.name;
        }
    }

    NoteModel cited = note(R"({"stat":8,"data":{"answer":"A","citations":[{"source_id":1,"start":0}]}})");
    const Json cites = WJson::parse(std::string_view(N::toRequest(cited)["content"].get<std::string>()));
    // Unlike the empty list in the first case above, citations with entries do travel.
    ASSERT_TRUE(cites.contains("citations"));
    EXPECT_EQ(N::citations(cited).size(), 1);
}

TEST_F(NoteModelTest, BadContentGivesTheEmptyValueAndIsReadAgain)
{
    using Empty = std::function<bool(NoteModel&)>;
    // What counts as empty depends on the kind: text gives a default Output, lists come back
    // empty, and podcast, video and mind map give no value. The predicates take a changeable
    // reference because the accessors may store what they decode.
    const Empty textEmpty = [](NoteModel& n) { return N::lazyData(n) == Output {} && N::lazyContent(n).isEmpty(); };
    const Empty quizEmpty = [](NoteModel& n) { return N::lazyQuizList(n).isEmpty(); };
    const Empty flashEmpty = [](NoteModel& n) { return N::lazyFlashList(n).isEmpty(); };
    const Empty todoEmpty = [](NoteModel& n) { return N::lazyTodoList(n).isEmpty(); };
    const Empty podcastEmpty = [](NoteModel& n) { return !N::lazyPodcast(n) && N::lazyPodcastList(n).isEmpty(); };
    const Empty videoEmpty = [](NoteModel& n) { return !N::lazyBrainrot(n); };
    const Empty mindmapEmpty = [](NoteModel& n) { return !N::lazyMindmap(n); };
    struct Case {
        const char* name;
        const char* note;
        Empty empty;
    };
    // The payloads are JSON inside a JSON string, hence the layers of escapes. "quiz bad item"
    // unpacks to a list holding the string ["Q","x"], whose answer is not a number and whose
    // options are missing.
    const Case cases[] = {
        { "text not JSON", R"({"stat":8,"content":"{oops"})", textEmpty },
        { "text not a map", R"({"stat":8,"content":"[1]"})", textEmpty },
        { "quiz number element", R"({"stat":2,"content":"[5]"})", quizEmpty },
        { "quiz bad item", R"({"stat":2,"content":"[\"[\\\"Q\\\",\\\"x\\\"]\"]"})", quizEmpty },
        { "flash not a list", R"({"stat":4,"content":"{}"})", flashEmpty },
        { "todo not JSON", R"({"stat":128,"content":"nope"})", todoEmpty },
        { "todo item not a list", R"({"stat":128,"content":"[\"{}\"]"})", todoEmpty },
        { "todo mark not a bool", R"({"stat":128,"content":"[\"[\\\"t\\\",\\\"yes\\\"]\"]"})", todoEmpty },
        { "podcast not a map", R"({"stat":8192,"content":"[]"})", podcastEmpty },
        { "short video not JSON", R"({"stat":32768,"content":"x"})", videoEmpty },
        { "mind map empty", R"({"stat":16384,"content":""})", mindmapEmpty },
        { "chart not a map", R"({"stat":65536,"content":"3"})", mindmapEmpty },
    };
    for (const Case& c : cases) {
        NoteModel bad = note(c.note);
        // Starts as false, so an accessor that throws fails the second check as well and is not
        // taken for an empty result.
        bool empty = false;
        EXPECT_NO_THROW(empty = c.empty(bad)) << c.name;
        EXPECT_TRUE(empty) << c.name;
        // Sending a note with damaged content must not throw either, even after a failed read.
        EXPECT_NO_THROW(N::toRequest(bad)) << c.name;
    }

    // Nothing failed is kept: mended content is read on the next call.
    NoteModel todo = note(R"({"stat":128,"content":"nope"})");
    EXPECT_TRUE(N::lazyTodoList(todo).isEmpty());
    // Assigned directly, past the setter, so only a fresh decode can find the new item.
    todo.content = QStringLiteral(R"(["[\"a\",true]"])");
    ASSERT_EQ(N::lazyTodoList(todo).size(), 1);
    EXPECT_TRUE(N::lazyTodoList(todo).first().isDone());

    // Valid but empty content is treated the same way: an empty list does not count as already
    // read, so the next call decodes again.
    NoteModel emptyTodo = note(R"({"stat":128,"content":"[]"})");
    EXPECT_TRUE(N::lazyTodoList(emptyTodo).isEmpty());
    emptyTodo.content = QStringLiteral(R"(["[\"b\",null]"])");
    EXPECT_EQ(N::lazyTodoList(emptyTodo).size(), 1);
}

TEST_F(NoteModelTest, ALongAnswerIsCutOnlyInTheServerMap)
{
    mountConfig(json("{}"));
    QString answer = QStringLiteral("one  two three ");
    // The opening text has 15 characters, so 59986 x's follow and the answer is one over the limit
    // of 60000.
    answer += QString(60001 - answer.size(), QLatin1Char('x'));
    ASSERT_EQ(answer.size(), 60001);
    NoteModel longNote;
    longNote.stat = 8;
    N::setLazyContent(longNote, answer);

    const QString sent = contentAnswer(N::toRequest(longNote));
    EXPECT_EQ(sent.size(), 60000);
    // Collapsing the double space leaves 14 + 59986 = 60000 characters. That just fits, so no x is
    // lost; mid(15) is the run of x's.
    EXPECT_EQ(sent, QStringLiteral("one two three ") + answer.mid(15));

    // toRequest shortens only what it sends. The note and its store map keep the full text, double
    // space included.
    EXPECT_EQ(N::lazyContent(longNote), answer);
    EXPECT_EQ(contentAnswer(N::toStoreMap(longNote)), answer);
    NoteModel stored = N::fromRequest(N::toStoreMap(longNote));
    EXPECT_EQ(N::lazyContent(stored), answer);

    // Exactly the limit with one double space: collapsed, one character short.
    NoteModel atLimit;
    N::setLazyContent(atLimit, QStringLiteral("a  b") + QString(59996, QLatin1Char('y')));
    EXPECT_EQ(contentAnswer(N::toRequest(atLimit)).size(), 59999);

    // The configured limit holds; without a configuration holder the limit is 600000.
    mountConfig(json(R"({"max_note_answer_length":10})"));
    EXPECT_EQ(N::maxNoteAnswerLength(), 10);
    // Spaces are collapsed before the cut: "one two three" gives the ten characters "one two th".
    // Cutting first would have left only nine, "one two t".
    EXPECT_EQ(contentAnswer(N::toRequest(longNote)), QStringLiteral("one two th"));
}

TEST_F(NoteModelTest, WithoutAConfigurationHolderTheLimitIsTenTimesLarger)
{
    EXPECT_EQ(N::maxNoteAnswerLength(), 600000);
    NoteModel longNote;
    // 4 + 60000 characters would be too long with a configuration mounted. Here the text is far
    // below the limit, so it is sent uncut and even the double space stays, giving 60004.
    N::setLazyContent(longNote, QStringLiteral("a  b") + QString(60000, QLatin1Char('z')));
    EXPECT_EQ(contentAnswer(N::toRequest(longNote)).size(), 60004);
}

TEST_F(NoteModelTest, SettersKeepContentAndCacheTogether)
{
    NoteModel text;
    N::setLazyContent(text, QStringLiteral("hello"));
    EXPECT_EQ(WJson::parse(*text.content)["answer"], "hello");
    // Drops the decoded form, so the text has to come from `content`, which shows that the setter
    // wrote both.
    text.data.reset();
    EXPECT_EQ(N::lazyContent(text), QStringLiteral("hello"));

    // While `ws` is set, streamed output takes precedence over the saved content, but only if it
    // is not empty; the empty string below falls back to "hello".
    text.ws = true;
    text.ws_output = QStringLiteral("streamed");
    EXPECT_EQ(N::lazyContent(text), QStringLiteral("streamed"));
    text.ws_output = QString();
    EXPECT_EQ(N::lazyContent(text), QStringLiteral("hello"));

    NoteModel todo;
    TodoModel item;
    item.title = QStringLiteral("t");
    N::setLazyTodoList(todo, { item });
    EXPECT_EQ(todo.content, QStringLiteral(R"(["[\"t\",null]"])"));
    // An emptied list makes the accessor decode again, so equality proves that the packed null is
    // read back as a missing mark.
    todo.todo_list.clear();
    EXPECT_EQ(N::lazyTodoList(todo), QList<TodoModel> { item });

    NoteModel brainrot;
    BrainrotModel video;
    video.status = QStringLiteral("loading");
    N::setLazyBrainrot(brainrot, video);
    brainrot.brainrot.reset();
    EXPECT_TRUE(N::isBrainrotLoading(brainrot));

    // "Speaker-2:  hi there " gives speaker 2, the trimmed text and the voice named under
    // speaker_2_voice. "no speaker" has no such prefix, so it falls to speaker 1 with empty text,
    // and to "alloy" because no voice is given for that speaker.
    NoteModel podcast = note(R"({"stat":8192,"content":"{\"status\":\"loading\",\"speaker_2_voice\":\"nova\",)"
                             R"(\"transcript_list\":[\"Speaker-2:  hi there \",\"no speaker\"]}"})");
    EXPECT_TRUE(N::isPodcastLoading(podcast));
    const QList<PodcastItem> lines = N::lazyPodcastList(podcast);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].speakerId, QStringLiteral("2"));
    EXPECT_EQ(lines[0].text, QStringLiteral("hi there"));
    EXPECT_EQ(lines[0].voiceId(), QStringLiteral("nova"));
    EXPECT_EQ(lines[1].speakerId, QStringLiteral("1"));
    EXPECT_EQ(lines[1].text, QString());
    EXPECT_EQ(lines[1].voiceId(), QStringLiteral("alloy"));
    // The script lines stay in memory only.
    EXPECT_FALSE(podcast.toJson().contains("podcast_list"));
    // Gets the same content and decoded podcast, but lazyPodcastList is never called on it. Being
    // equal to `podcast` shows that the script lines do not take part in the comparison.
    NoteModel plain = note(R"({"stat":8192})");
    plain.content = podcast.content;
    plain.podcast = podcast.podcast;
    EXPECT_EQ(plain, podcast);

    // A note's own loading mark is the "stat" entry inside `content`, whereas podcast and video
    // use "status".
    NoteModel loading = note(R"({"content":"{\"stat\":\"loading\"}"})");
    EXPECT_TRUE(N::isNoteLoading(loading));
}

TEST_F(NoteModelTest, TitlesAndFlags)
{
    struct Row {
        const char* note;
        const char* details;
        const char* card;
        const char* display;
    };
    // A missing title and an empty one are different cases. Without a title the kind's name is
    // shown, or "Note" where the kind has none. An empty title is replaced for a plain summary but
    // stays empty for a customised note (4104 = 0x1000 | 0x8) and a mind map. displayTitle uses
    // "AI notes" for both cases.
    const Row rows[] = {
        { R"({"stat":4104,"title":""})", "", "", "AI notes" }, // customised, empty title
        { R"({"stat":8,"title":""})", "Summary", "Summary", "AI notes" },
        { R"({"stat":8,"title":"Mine"})", "Mine", "Mine", "Mine" },
        { R"({"stat":128})", "To-do list", "To-do list", "AI notes" },
        { R"({"stat":130})", "To-do list", "To-do list", "AI notes" }, // to-do wins over quiz
        { R"({"stat":16384})", "Note", "Note", "AI notes" }, // no kind title: "other"
        { R"({"stat":16384,"title":""})", "", "", "AI notes" },
    };
    for (const Row& row : rows) {
        const NoteModel n = note(row.note);
        EXPECT_EQ(N::detailsDisplayTitle(n), QString::fromUtf8(row.details)) << row.note;
        EXPECT_EQ(N::cardDisplayTitle(n), QString::fromUtf8(row.card)) << row.note;
        EXPECT_EQ(N::displayTitle(n), QString::fromUtf8(row.display)) << row.note;
    }

    struct Flags {
        const char* note;
        bool editable;
        bool copyable;
        // `stat` with the pin bit flipped and the kind bits kept: 9 becomes 8, 8 becomes 9, and a
        // note without `stat` counts as 0 and becomes 1.
        qint64 toggle;
        const char* type;
    };
    // `is_local` blocks editing even for a summary, which is editable otherwise. The mind map is
    // the one row that cannot be copied, although it can be edited.
    const Flags flags[] = {
        { R"({})", true, true, 1, "note" },
        { R"({"stat":9})", true, true, 8, "summary" },
        { R"({"stat":8,"is_local":true})", false, true, 9, "summary" },
        { R"({"stat":2})", false, true, 3, "quiz" },
        { R"({"stat":4})", false, true, 5, "flash" },
        { R"({"stat":128})", false, true, 129, "todo" },
        { R"({"stat":8192})", false, true, 8193, "podcast" },
        { R"({"stat":32768})", false, true, 32769, "brainrot" },
        { R"({"stat":16384})", true, false, 16385, "mindmap" },
        { R"({"stat":65536})", true, true, 65537, "chart" },
    };
    for (const Flags& f : flags) {
        const NoteModel n = note(f.note);
        EXPECT_EQ(N::editable(n), f.editable) << f.note;
        EXPECT_EQ(N::copyable(n), f.copyable) << f.note;
        EXPECT_EQ(N::getToggleStat(n), f.toggle) << f.note;
        EXPECT_EQ(N::noteType(n), QString::fromLatin1(f.type)) << f.note;
    }

    const NoteModel bare = note("{}");
    // The predicates are listed as function pointers of one type, so one added here must have the
    // same signature and no overloads.
    for (auto test : { N::isPinned, N::isQuiz, N::isFlash, N::isSummary, N::isStudy, N::isMeeting, N::isQuotes,
             N::isTodo, N::isTable, N::isInterview, N::isRecap, N::isCustomized, N::isPodcast, N::isMindmap,
             N::isBrainrot, N::isChart, N::isRoughNote })
        EXPECT_FALSE(test(bare));
    // A chat note is recognised by having no kind; the summary bit alone is enough to end that.
    EXPECT_TRUE(N::isChatNote(bare));
    EXPECT_FALSE(N::isChatNote(note(R"({"stat":8})")));

    NoteModel typed = note(R"({"stat":1})");
    N::setStatByType(typed, QStringLiteral("magazine"));
    // "magazine" adds the table's bits to the pin already set: 0x200 | 0x8 | 0x1 = 0x209.
    EXPECT_EQ(typed.stat, 0x209);
    EXPECT_EQ(N::expandedKey(note(R"({"id":5,"nid":9})")), QStringLiteral("9_e5"));
}
