/*
 * Checks how a chat record's state is read from its JSON fields, how its citations come through
 * parsing and dumping, and how a note carries an answer as both a map and text. The tests build
 * models from literal JSON or by hand, pass them to the extension helpers and compare the result,
 * often as dumped text, so key order and explicit nulls count too.
 */
#include "chat_fixture.h"

#include "data/extensions/chat_record_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/w_json.h"
#include "support/stderr_capture.h"

using namespace chattest;
namespace X = ChatRecordModelExtension;

TEST(ChatRecordState, StatTable)
{
    struct Case {
        const char* json;
        const char* stat;
        bool wsLoading;
        bool wsCreating;
    };
    // The rows fix the precedence: a non-empty error_message gives "error" even beside an output,
    // otherwise an output gives "success" even when it is {}, otherwise the state is "loading".
    // Two spaces count as an error text, an empty string does not. ws_status is read separately,
    // so a record can be "success" and still report isWsCreating.
    const QList<Case> cases {
        { R"({})", "loading", false, false },
        { R"({"ws_status":"loading"})", "loading", true, false },
        { R"({"ws_status":"creating"})", "loading", false, true },
        { R"({"ws_status":"creating","output":{"answer":"A"}})", "success", false, true },
        { R"({"output":{}})", "success", false, false },
        { R"({"error_message":"boom","output":{"answer":"A"}})", "error", false, false },
        { R"({"error_message":"  "})", "error", false, false },
        { R"({"error_message":""})", "loading", false, false },
        { R"({"error_message":"","output":{"answer":"A"}})", "success", false, false },
    };
    // The JSON streamed into each check names the row that failed, and EXPECT lets the remaining
    // rows run.
    for (const Case& c : cases) {
        const ChatRecordModel model = ChatRecordModel::fromJson(WJson::parse(std::string_view(c.json)));
        EXPECT_EQ(X::stat(model), QString::fromLatin1(c.stat)) << c.json;
        EXPECT_EQ(X::isSuccess(model), QString::fromLatin1(c.stat) == "success") << c.json;
        EXPECT_EQ(X::isError(model), QString::fromLatin1(c.stat) == "error") << c.json;
        EXPECT_EQ(X::isWsLoading(model), c.wsLoading) << c.json;
        EXPECT_EQ(X::isWsCreating(model), c.wsCreating) << c.json;
    }
}

TEST(ChatRecordState, CitationsNeverMissing)
{
    // A record without any output still gives an empty list, so callers can loop over citations
    // without testing for null.
    EXPECT_TRUE(X::citations(ChatRecordModel {}).isEmpty());
    const ChatRecordModel answered
        = ChatRecordModel::fromJson(WJson::parse(std::string_view(R"({"output":{"answer":"A"}})")));
    EXPECT_TRUE(X::citations(answered).isEmpty());
    const ChatRecordModel cited = ChatRecordModel::fromJson(WJson::parse(std::string_view(
        R"({"output":{"citations":[{"source_id":-4,"start":1,"end":3,"quote":"q"},{"source_id":2}]}})")));
    // Has to be an ASSERT, because first() and at(1) below need two elements.
    ASSERT_EQ(X::citations(cited).size(), 2);
    EXPECT_EQ(X::citations(cited).first().source_id, -4);
    EXPECT_EQ(X::citations(cited).at(1).toJson().dump(), R"({"source_id":2,"start":null,"end":null,"quote":null})");
    // Parsing fills in what the input left out: clip comes back as [], while the absent answer
    // stays out of the dump altogether.
    EXPECT_EQ(cited.toJson()["output"].dump(),
        R"({"clip":[],"citations":[{"source_id":-4,"start":1,"end":3,"quote":"q"},{"source_id":2,"start":null,"end":null,"quote":null}]})");

    // Citations that are not maps fail the whole record.
    EXPECT_THROW(ChatRecordModel::fromJson(WJson::parse(std::string_view(R"({"key":1,"output":{"citations":["a"]}})"))),
        WException);
}

TEST(AnswerOutput, NoteCarriesItAsMapAndText)
{
    namespace N = NoteModelExtension;
    NoteModel broken;
    broken.content = QStringLiteral("{not json");
    testsupport::StderrCapture capture;
    EXPECT_EQ(N::lazyData(broken), Output {});
    // The failed parse is not remembered: data stays unset, so the second call parses and logs
    // again, which is why two messages are expected.
    EXPECT_EQ(N::lazyData(broken), Output {});
    EXPECT_FALSE(broken.data);
    EXPECT_EQ(capture.text().count(QStringLiteral("NoteModelExtension Error parsing lazy data: ")), 2);

    Output output;
    output.answer = QStringLiteral("A");
    NoteModel note;
    N::setLazyData(note, output);
    const Json json = note.toJson();
    EXPECT_EQ(json["data"].dump(), R"({"answer":"A","clip":[],"citations":[]})");
    // content holds the map's dump as one JSON string, so it is compared with a string value and
    // not with a parsed object.
    EXPECT_EQ(json["content"], Json(R"({"answer":"A","clip":[],"citations":[]})"));
}
