/*
 * Checks how a chat answer is drawn from its record and how the input bar reacts to typing.
 * ChatOutput derives one content state from the record, and setRecord() either passes new text to
 * the existing Markdown view or rebuilds when the state or id changes. The input tests send key
 * events and move the manual clock by hand, so an animation can be observed both at its start and
 * after its end.
 */
#include "chat_views_fixture.h"
#include "kit/kit_message_keys.h"

#include "chat/views/chat_group_v2.h"
#include "chat/views/chat_output.h"
#include "chat/views/dp_bottom_v2.h"
#include "chat/views/t_chat_text_field.h"
#include "export/view/my_markdown.h"
#include "kit/w_i18n.h"

#include <QLabel>

using namespace chattest;

namespace {

class ChatOutputTest : public ChatViewsTest { };

// A finished record: key and id are the same number, and the citations get source ids counting
// from 1. With the default of 0 the output has an answer but no citations.
ChatRecordModel answered(qint64 id, const QString& answer, int citations = 0)
{
    ChatRecordModel model = record(id, QStringLiteral("Why?"));
    model.id = id;
    Output output;
    output.answer = answer;
    for (int i = 0; i < citations; ++i) {
        Citation citation;
        citation.source_id = i + 1;
        output.citations.append(citation);
    }
    model.output = output;
    return model;
}

// A record in mid-answer: the partial text sits in ws_output and `output` stays unset, which is
// what separates it from answered().
ChatRecordModel streaming(qint64 id, const QString& text)
{
    ChatRecordModel model = record(id, QStringLiteral("Why?"));
    model.id = id;
    model.ws_status = QStringLiteral("creating");
    model.ws_output = text;
    return model;
}

} // namespace

TEST_F(ChatOutputTest, ContentByStateInOrder)
{
    // Has an answer as well as an error, to show that the error takes precedence.
    ChatRecordModel both = answered(1, "An answer");
    both.error_message = QStringLiteral("Network error");
    ChatRecordModel loading = record(2);
    loading.ws_status = QStringLiteral("loading");
    // No status, output or error at all: this still counts as loading, so a bare question does not
    // show up as a blank answer.
    ChatRecordModel empty = record(3);
    const struct {
        ChatRecordModel record;
        ChatOutput::Content content;
    } cases[] { { both, ChatOutput::Content::error }, { answered(1, "x"), ChatOutput::Content::answer },
        { streaming(1, "par"), ChatOutput::Content::streaming }, { loading, ChatOutput::Content::loading },
        { empty, ChatOutput::Content::loading } };
    for (const auto& c : cases)
        EXPECT_EQ(ChatOutput::contentOf(c.record), c.content) << c.record.toJson().dump();

    int pressed = 0;
    ChatOutput errorView(both, { .onLongPress = [&](const ChatRecordModel&) { ++pressed; } });
    ASSERT_NE(errorView.findChild<QLabel*>("error"), nullptr);
    EXPECT_EQ(errorView.findChild<QLabel*>("error")->text(), QStringLiteral("Network error"));
    EXPECT_EQ(errorView.markdownView(), nullptr);
    EXPECT_TRUE(errorView.longPress());
    ChatOutput loadingView(loading, { .onLongPress = [&](const ChatRecordModel&) { ++pressed; } });
    // While loading, a long press is refused and the callback is not run, so the count stays at
    // the 1 from the error view.
    EXPECT_FALSE(loadingView.longPress());
    EXPECT_EQ(pressed, 1);
}

TEST_F(ChatOutputTest, StreamingShowsTheCursorAndRebuildsOnlyOnStateChanges)
{
    ChatOutput view(streaming(7, "Hello"), {});
    show(&view, QSize(600, 200));
    auto* markdown = qobject_cast<MyMarkdown*>(view.markdownView());
    ASSERT_NE(markdown, nullptr) << "the app's Markdown view";
    EXPECT_EQ(markdown->text(), QStringLiteral("Hello|"));
    // Same id and same state: the text goes into the existing view, so the build count stays 1 and
    // the widget pointer remains valid. The trailing "|" is the cursor, added for display and not
    // part of the record.
    for (const char* text : { "Hello w", "Hello wo", "Hello world" })
        view.setRecord(streaming(7, text));
    EXPECT_EQ(view.buildCount(), 1);
    EXPECT_EQ(view.markdownView(), markdown);
    EXPECT_EQ(markdown->text(), QStringLiteral("Hello world|"));

    view.setRecord(answered(7, "Hello world."));
    EXPECT_EQ(view.buildCount(), 2);
    // Pending events run before the footer is looked up. The Markdown view is fetched again too,
    // because the rebuild may have replaced the widget behind `markdown`.
    QApplication::processEvents();
    ASSERT_NE(view.footer(), nullptr);
    EXPECT_EQ(qobject_cast<MyMarkdown*>(view.markdownView())->text(), QStringLiteral("Hello world."));
    view.setRecord(answered(8, "Another"));
    EXPECT_EQ(view.buildCount(), 3) << "a new id";
}

TEST_F(ChatOutputTest, FooterActionsAndTheCitationsPill)
{
    QStringList calls;
    // Builds a handler that logs its name and the record's id, so "cite" on record 4 gives
    // "cite4". `name` is captured by value because it is a parameter that ends when this lambda
    // returns; the record must have an id, since it is dereferenced.
    const auto note = [&](const char* name) {
        return [&calls, name](const ChatRecordModel& r) { calls.append(QString(name) + QString::number(*r.id)); };
    };
    ChatOutput view(answered(4, "Text", 1),
        { .onSaveAsNote = note("save"),
            .onCopy = note("copy"),
            .onSpeak = note("speak"),
            .onShowCitations = note("cite") });
    show(&view, QSize(600, 200));
    ASSERT_NE(view.citationsPill(), nullptr);
    EXPECT_EQ(ChatOutput::citationsLabel(1), wTrCount(Msg::commonXSources, 1));
    EXPECT_EQ(ChatOutput::citationsLabel(3), wTrCount(Msg::commonXSources, 3));
    // The taps follow a different order from the handlers above, so a button wired to the wrong
    // handler would show in the list.
    for (const char* name : { "citations", "copy", "speak", "saveAsNote" })
        Ui::tap(view.footer()->findChild<QWidget*>(name));
    EXPECT_EQ(calls, (QStringList { "cite4", "copy4", "speak4", "save4" }));
    ChatOutput plain(answered(5, "Text"), {});
    EXPECT_EQ(plain.citationsPill(), nullptr);
}

TEST_F(ChatOutputTest, PrefixGivesWayToSpaceWhileTheFieldHasText)
{
    // Declared before it is assigned because the callback refers to the group itself; it reads the
    // pointer when the text changes, by which time it is set.
    ChatGroupV2* group = nullptr;
    group = new ChatGroupV2({ .onChanged = [&](const QString& text) { group->setIsEmpty(text.isEmpty()); } });
    std::unique_ptr<ChatGroupV2> owner(group);
    show(group, QSize(500, 60));
    EXPECT_TRUE(group->prefix()->showsButton());
    group->field()->setFocus();
    key(group->field(), Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_FALSE(group->prefix()->showsButton());
    EXPECT_EQ(group->prefix()->width(), int(std::lround(WScreenUtil::instance().w(12))));
    // The text goes "a", "ab", "a", then empty: deleting one of two letters must not bring the
    // button back.
    key(group->field(), Qt::Key_B, {}, QStringLiteral("b"));
    key(group->field(), Qt::Key_Backspace);
    EXPECT_FALSE(group->prefix()->showsButton());
    key(group->field(), Qt::Key_Backspace);
    EXPECT_TRUE(group->prefix()->showsButton());
    // The manual clock has not moved since the button returned, so the scale is still below its
    // end value; advancing past kSwitchMs finishes it.
    EXPECT_LT(group->prefix()->scale(), 1.0) << "scaling in";
    WUiClock::instance().advance(ChatInputPrefix::kSwitchMs + 20);
    EXPECT_DOUBLE_EQ(group->prefix()->scale(), 1.0);
}

TEST_F(ChatOutputTest, InputBarShowsExactlyTheTopViewItIsGiven)
{
    auto* strip = new QWidget;
    DpBottomV2 bar({ .padding = QMarginsF(12, 0, 12, 0), .topView = strip, .group = { .answering = true } });
    EXPECT_EQ(bar.topView(), strip);
    EXPECT_EQ(bar.group()->textField()->sendButton()->shown(), TChatSendButton::Shown::spinner);
    bar.setTopView(nullptr);
    EXPECT_EQ(bar.topView(), nullptr);
    // The first case is a plain 10, not scaled to the screen. In the second, the 12 is scaled but
    // the 20 passed in is added as it is.
    EXPECT_DOUBLE_EQ(DpBottomV2::bottomPadding(false, 0), 10);
    EXPECT_DOUBLE_EQ(DpBottomV2::bottomPadding(true, 20), WScreenUtil::instance().h(12) + 20);
}
