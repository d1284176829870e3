/*
 * Covers the conversions between a note's decoded lists and outputs and the single content text
 * used for requests. The stat bits decide which form a note has: adding a type sets bits, and
 * reading them back picks one type by priority. Lazy getters decode content into the note on
 * demand, and toRequest packs the decoded form back into content. Items inside content are
 * themselves JSON text, so many expected strings are encoded twice.
 */
#include "data/extensions/note_item_forms.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;
namespace N = NoteModelExtension;

TEST(NoteStat, ToAddsTheTypeBitsWithoutClearing)
{
    const std::tuple<const char*, qint64, qint64> cases[] = {
        { "quiz", 1, 3 },
        { "cornell", 0, 0 },
        { "custom_42", 0, 0x1008 },
        { "summary", 0, 0x8 },
        { "magazine", 0, 0x208 },
        { "todo", 0x1, 0x81 },
        { "podcast", 0x8, 0x2008 },
        { "rough_notes", 0, 0x20000 },
        { "conversation_log", 0, 0x10000008 },
        { "Quiz", 0, 0 },
    };
    for (const auto& [type, stat, expected] : cases)
        EXPECT_EQ(NoteStat::to(QString::fromLatin1(type), stat), expected) << type;
}

TEST(NoteStat, GetTypeByStatReadsTheFirstBitInItsOrder)
{
    // When several bits are set, a fixed priority decides, not the bit's size: 0x200 beats 0x8,
    // yet 0x8000 beats 0x200. Reading is therefore not the inverse of adding: "magazine" sets
    // 0x208, which reads back as "table", and "custom_42" sets 0x1008, which reads back as
    // "summary". A high bit beyond 32 does not disturb the rest.
    const std::pair<qint64, const char*> cases[] = {
        { 0x1008, "summary" },
        { 0x208, "table" },
        { 0x10 | 0x40000, "feynman" },
        { 0x4000000 | 0x8, "study_material" },
        { 0x2 | 0x20000, "rough_notes" },
        { 0x800 | 0x4000, "mindmap" },
        { 0x200 | 0x8000, "brainrot" },
        { 0x80, "todo" },
        { qint64(0x100000000) | 0x2, "quiz" },
    };
    for (const auto& [stat, type] : cases)
        EXPECT_EQ(NoteStat::getTypeByStat(stat), QString::fromLatin1(type)) << stat;
    EXPECT_EQ(NoteStat::getTypeByStat(0x1), std::nullopt);
    // The 0x1000 bit that a custom type adds names no type by itself.
    EXPECT_EQ(NoteStat::getTypeByStat(0x1000), std::nullopt);
    EXPECT_TRUE(NoteStat::isOthers(0));
    EXPECT_FALSE(NoteStat::isOthers(NoteStat::to(QStringLiteral("quiz"), 0)));
}

TEST(NoteItemForms, PackAndUnpackItems)
{
    QuizModel quiz;
    quiz.question = QStringLiteral("Q");
    quiz.answer = 1;
    quiz.options = { QStringLiteral("a"), QStringLiteral("b") };
    // Items are packed by position, without keys: question, answer, options. The order is
    // therefore part of the format.
    EXPECT_EQ(QuizModelExtension::toRequest(quiz), QStringLiteral(R"(["Q",1,["a","b"]])"));
    EXPECT_EQ(QuizModelExtension::fromRequest(QuizModelExtension::toRequest(quiz)), quiz);
    // Valid JSON of the wrong shape, or an empty list, gives a default quiz. A mistyped element or
    // text that is not JSON throws.
    EXPECT_EQ(QuizModelExtension::fromRequest(QStringLiteral("{}")), QuizModel {});
    EXPECT_EQ(QuizModelExtension::fromRequest(QStringLiteral("[]")), QuizModel {});
    EXPECT_THROW(QuizModelExtension::fromRequest(QStringLiteral(R"(["Q","1"])")), WJsonDecodeError);
    EXPECT_THROW(QuizModelExtension::fromRequest(QStringLiteral("nope")), WJsonDecodeError);

    FlashModel card;
    card.question = QStringLiteral("Q");
    EXPECT_EQ(FlashModelExtension::toRequest(card), QStringLiteral(R"(["Q",null])"));
    EXPECT_EQ(FlashModelExtension::fromRequest(QStringLiteral(R"(["Q","A"])")).answer, QStringLiteral("A"));
    EXPECT_EQ(FlashModelExtension::fromRequest(QStringLiteral("3")), FlashModel {});

    TodoModel todo;
    todo.title = QStringLiteral("T");
    EXPECT_EQ(TodoModelExtension::toContent(todo), QStringLiteral(R"(["T",null])"));
    // A short list is accepted, and the missing second element leaves completion unset.
    EXPECT_EQ(TodoModelExtension::fromContent(QStringLiteral(R"(["T"])")), todo);
    EXPECT_EQ(TodoModelExtension::fromContent(QStringLiteral("[]")), TodoModel {});
    EXPECT_THROW(TodoModelExtension::fromContent(QStringLiteral("{}")), WJsonDecodeError);
    EXPECT_THROW(TodoModelExtension::fromContent(QStringLiteral(R"(["T","yes"])")), WJsonDecodeError);
}

TEST(NoteModelExtension, LazyListsDecodeContentAndRetryOnFailure)
{
    NoteModel todo = NoteModel::fromJson(json(R"({"stat":128,"content":"[]"})"));
    EXPECT_TRUE(N::lazyTodoList(todo).isEmpty());

    // The element 5 is not packed item text, so the list stays empty. Nothing marks the note as
    // decoded, which lets the call after the content change try again.
    NoteModel quiz = NoteModel::fromJson(json(R"({"stat":2,"content":"[5]"})"));
    EXPECT_TRUE(N::lazyQuizList(quiz).isEmpty());
    // Content is a list of strings, each holding one packed quiz, hence the escaped inner quotes.
    quiz.content = QStringLiteral(R"(["[\"Q\",0,[\"a\"]]"])");
    ASSERT_EQ(N::lazyQuizList(quiz).size(), 1);
    EXPECT_EQ(quiz.quiz_list.first().question, QStringLiteral("Q"));

    NoteModel text = NoteModel::fromJson(json(R"({"content":"not json"})"));
    EXPECT_EQ(N::lazyData(text), Output {});
    // After a failed decode the caller gets an empty Output, but data stays unset; a stored empty
    // value would block the later retry.
    EXPECT_FALSE(text.data);
    text.content = QStringLiteral(R"({"answer":"A"})");
    EXPECT_EQ(N::lazyData(text).answer, QStringLiteral("A"));
    EXPECT_TRUE(text.data);
}

TEST(NoteModelExtension, ToRequestPacksTheBodyAndDropsDecodedForms)
{
    NoteModel note = NoteModel::fromJson(json(R"({"id":3,"stat":8,"title":"T","ws_output":"x",)"
                                              R"("data":{"answer":"A","citations":[]}})"));
    const Json request = N::toRequest(note);
    // Neither ws_output nor data is sent as its own key; the answer travels inside content.
    EXPECT_EQ(keysOf(request), "id,stat,title,content");
    // An empty citations list is dropped from the packed output, while an empty clip list is kept.
    EXPECT_EQ(request["content"], R"({"answer":"A","clip":[]})");
    EXPECT_EQ(N::fromRequest(request).content, QStringLiteral(R"({"answer":"A","clip":[]})"));

    NoteModel todo
        = NoteModel::fromJson(json(R"({"stat":128,"todo_list":[{"title":"a"},{"title":"b","is_complete":true}]})"));
    EXPECT_EQ(N::toRequest(todo)["content"], R"(["[\"a\",null]","[\"b\",true]"])");

    NoteModel chart = NoteModel::fromJson(json(R"({"stat":65536,"mindmap":{"url":"m"},"brainrot":{"url":null}})"));
    const Json chartRequest = N::toRequest(chart);
    // Stat 65536 is 0x10000 and selects the mindmap as the body. Inside content its missing data
    // is written as null, whereas the separate mindmap key omits nulls.
    EXPECT_EQ(chartRequest["content"], R"({"url":"m","data":null})");
    EXPECT_EQ(chartRequest["mindmap"], json(R"({"url":"m"})"));
    EXPECT_EQ(chartRequest["brainrot"], Json::object());

    NoteModel podcast = NoteModel::fromJson(json(R"({"stat":8192})"));
    // The podcast bit is set (8192 is 0x2000) but no podcast exists, so content is the four-letter
    // text "null", not a JSON null.
    EXPECT_EQ(N::toRequest(podcast)["content"], "null");

    NoteModel withCitations = NoteModel::fromJson(json(R"({"data":{"answer":"A","citations":[{"source_id":1}]}})"));
    EXPECT_EQ(
        WJson::parse(std::string_view(N::toRequest(withCitations)["content"].get<std::string>()))["citations"].size(),
        1u);
}

TEST(NoteModelExtension, LongAnswersAreCutOnlyInTheServerMap)
{
    const int limit = 20;
    // Six characters plus 14 gives exactly 20, and the double space makes any whitespace change
    // visible.
    const QString answer = QStringLiteral("ab  cd") + QString(limit - 6, QLatin1Char('x')); // exactly the limit
    NoteModel note;
    note.data = Output {};
    note.data->answer = answer;
    // Content is text inside the map, so it has to be parsed a second time to reach the answer.
    auto sentAnswer = [](const Json& map) {
        return WJson::toText(WJson::parse(std::string_view(map["content"].get<std::string>()))["answer"]);
    };
    const QString sent = sentAnswer(N::toRequest(note, limit));
    // Reaching the limit is enough to trigger shortening: the double space collapses, taking 20
    // characters to 19, and no cut is needed afterwards.
    EXPECT_EQ(sent.size(), limit - 1);
    EXPECT_TRUE(sent.startsWith(QStringLiteral("ab cd")));
    // The note and its store form keep the full text.
    EXPECT_EQ(note.data->answer, answer);
    EXPECT_EQ(sentAnswer(N::toStoreMap(note)), answer);

    NoteModel shortNote;
    shortNote.data = Output {};
    shortNote.data->answer = QStringLiteral("a  b");
    // Below the limit the answer is sent untouched, double space included.
    EXPECT_EQ(sentAnswer(N::toRequest(shortNote, limit)), QStringLiteral("a  b"));

    NoteModel longNote;
    longNote.data = Output {};
    longNote.data->answer = QString(limit * 2, QLatin1Char('y'));
    // Here 40 characters become 20, while the note itself still holds all 40.
    EXPECT_EQ(sentAnswer(N::toRequest(longNote, limit)).size(), limit);
    EXPECT_EQ(longNote.data->answer->size(), limit * 2);
}
