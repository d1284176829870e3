/*
 * Renders the chat's input field, bubbles, preference sheet and input bar with fixed content, in
 * light and dark, and writes each picture under a name given here. Four of the tests pass
 * snapshotBoth a factory that builds the widget tree; the preference sheet has to be shown by a
 * navigator, so its test runs the light and dark passes itself. No test compares pixels here: the
 * expectations cover a null image and, for the options row, the texts and buttons that the picture
 * should show.
 */
#include "chat_views_fixture.h"

#include "chat/preference/preference_sheet.h"
#include "chat/views/chat_bubbles.h"
#include "chat/views/chat_group_v2.h"
#include "chat/views/chat_output.h"
#include "chat/views/dp_bottom_v2.h"
#include "chat/views/quick_chat_item.h"
#include "chat/views/t_chat_text_field.h"
#include "kit/ui/w_navigator_utils.h"

#include <QBoxLayout>

using namespace chattest;

namespace {

class ChatSnapshotTest : public ChatViewsTest {
protected:
    // `views` stacked in a column with a margin, the way the chat lays them out.
    static QWidget* column(const QList<QWidget*>& views)
    {
        // The page has no parent, so whoever receives it owns it. Adding the views to its layout
        // makes them children of the page, which is why the tests can create them with a bare new.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(16);
        for (QWidget* view : views)
            layout->addWidget(view);
        // The stretch takes up the spare height, so the views stay at the top of the page instead
        // of being spread over it.
        layout->addStretch(1);
        return page;
    }

    // Builds a record that differs between states in the fields that mark the state, while key, id
    // and question stay the same. A word other than "loading", "streaming" or "error" falls
    // through to the finished answer, so a misspelt status gives that picture and no failure.
    static ChatRecordModel answerRecord(const char* status)
    {
        ChatRecordModel model;
        model.key = 1;
        model.id = 1;
        model.input = QStringLiteral("What did we decide about the launch date?");
        const QString state = QString::fromLatin1(status);
        if (state == "loading") {
            model.ws_status = state;
        } else if (state == "streaming") {
            // The record's own word for this state is "creating", so the status name is not copied
            // over as it is for "loading".
            model.ws_status = QStringLiteral("creating");
            // Partial text that breaks off in mid-sentence after a closed bold span, so the
            // picture shows Markdown rendered before the answer is complete.
            model.ws_output
                = QStringLiteral("The team agreed to **move the launch** to the second week of May, because");
        } else if (state == "error") {
            model.error_message = QStringLiteral("The connection was lost. Please try again.");
        } else {
            Output output;
            output.answer = QStringLiteral("The team agreed to **move the launch** to the second week of May.\n\n- QA "
                                           "needs two more weeks\n- Marketing "
                                           "assets are ready\n- The press embargo moves with it");
            Citation first;
            first.source_id = 3;
            Citation second;
            second.source_id = 4;
            output.citations = { first, second };
            model.output = output;
        }
        return model;
    }
};

} // namespace

TEST_F(ChatSnapshotTest, TextFieldStates)
{
    const WOptionItem all = optionItem("all", "All time");
    const WOptionItem week = optionItem("week", "This week");
    snapshotBoth(
        "chat_text_field",
        [all, week] {
            auto* empty = new TChatTextField({});
            // isEmpty is passed next to the text because the send control follows this flag, which
            // the owner of the field sets.
            auto* text = new TChatTextField({ .isEmpty = false });
            text->field()->setPlainText("Summarise the action items and who owns them, with the deadlines we agreed.");
            auto* loading = new TChatTextField({ .isLoading = true, .isEmpty = false });
            loading->field()->setPlainText("What were the open questions?");
            auto* options = new TChatTextField({ .hintText = QStringLiteral("Chat with all notebooks"),
                .options = { all, week },
                .selectedOptionId = QStringLiteral("week"),
                .onSkills = [] {} });
            return column({ empty, text, loading, options });
        },
        QSize(640, 420));
}

TEST_F(ChatSnapshotTest, InputWithOptionsRow)
{
    const QList<WOptionItem> options { optionItem("all", "All time"), optionItem("week", "This week"),
        optionItem("month", "This month") };
    snapshotBoth(
        "chat_input_options_row",
        [options] {
            // The chosen id is the third option, so "This month" can appear only if the row looks
            // the id up instead of falling back to the first entry.
            auto* empty = new TChatTextField({ .hintText = QStringLiteral("Chat with all notebooks"),
                .options = options,
                .selectedOptionId = QStringLiteral("month"),
                .onSkills = [] {} });
            auto* typed = new TChatTextField({ .hintText = QStringLiteral("Chat with all notebooks"),
                .isEmpty = false,
                .options = options,
                .onSkills = [] {} });
            typed->field()->setPlainText(QStringLiteral("Which decisions are still open?"));
            // Leaving out onSkills is what removes the skills button; the options alone still give
            // the row.
            auto* noSkills = new TChatTextField({ .isEmpty = false, .options = options });
            noSkills->field()->setPlainText(QStringLiteral("Without the skills button"));
            // What the rows show, as drawn: the chosen name (else the first), the chevron at rest.
            EXPECT_EQ(empty->choiceText(), QStringLiteral("This month"));
            EXPECT_EQ(typed->choiceText(), QStringLiteral("All time"));
            for (TChatTextField* field : { empty, typed, noSkills }) {
                EXPECT_DOUBLE_EQ(field->chevronTurns(), 0);
                EXPECT_EQ(field->sendButton()->parentWidget(), field->choiceRow());
            }
            EXPECT_NE(typed->skillsButton(), nullptr);
            EXPECT_EQ(noSkills->skillsButton(), nullptr);
            const SttOptionsRowLook look = TextFieldWithSpeech::resolveOptionsLook();
            // value_or(0) turns an unset size into a plain mismatch. The expected size goes
            // through sp() too, so the check holds at whatever scale the screen util uses.
            EXPECT_DOUBLE_EQ(look.labelStyle.fontSize.value_or(0), WScreenUtil::instance().sp(13));
            EXPECT_DOUBLE_EQ(look.labelStyle.height.value_or(0), 1.5);
            return column({ empty, typed, noSkills });
        },
        QSize(640, 360));
}

TEST_F(ChatSnapshotTest, PreferenceSheetDefaultAndAllSet)
{
    PreferenceModel all;
    all.language = QStringLiteral("de-DE");
    all.length = QStringLiteral("less than 5 sentences");
    all.instruction = QStringLiteral("Highlight key phrases");
    all.citation = true;
    for (const auto& [name, preference] : { std::pair { "chat_preference_sheet_default", PreferenceModel {} },
             std::pair { "chat_preference_sheet_all_set", all } }) {
        for (const bool dark : { false, true }) {
            // Held until the end of the pass, so the navigator, the sheet and the picture are all
            // made while the chosen mode is in place.
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
            ui.openNavigator(QSize(720, 800));
            // The sheet has to stay open for the picture, so its result is handed to watch and not
            // awaited.
            testsupport::watch(WNavigatorUtils::showModalBottomSheet(
                ui.page, new PreferenceSheet({ .preference = preference, .showCitation = true })));
            QApplication::processEvents();
            // The picture is taken of the navigator, so it includes the page behind the sheet. The
            // second pass of the first entry, for example, is named
            // "chat_preference_sheet_default.dark".
            const QImage image = testsupport::writeSnapshot(
                ui.navigator.get(), QString::fromLatin1(name) + (dark ? ".dark" : ".light"));
            EXPECT_FALSE(image.isNull());
        }
    }
}

TEST_F(ChatSnapshotTest, AnswerAndQuestionBubbles)
{
    snapshotBoth(
        "chat_bubbles",
        [] {
            QList<QWidget*> views { new ChatInput(answerRecord("answered"), {}) };
            for (const char* status : { "loading", "streaming", "answered", "error" })
                views.append(new ChatOutput(answerRecord(status), {}));
            views.append(new EmptySourceCard);
            return column(views);
        },
        QSize(900, 720));
}

TEST_F(ChatSnapshotTest, PromptStripAndInputBar)
{
    PreferenceModel preference;
    preference.length = QStringLiteral("short");
    preference.citation = true;
    // Stored before the factory runs. A set length and citation make the preference differ from
    // the default, which is the state in which the chat group has a summary row to show.
    provider->updateCurrentPreference(preference);
    snapshotBoth(
        "chat_input_bar",
        [] {
            // The prompts appear twice in this picture: as a strip of their own and as the top
            // view of the input bar. Both have an empty handler, since nothing is tapped.
            auto* strip = new DpBottomTooltip(QuickChatList::instance().items(), {});
            auto* bar = new DpBottomV2({ .padding = QMarginsF(12, 0, 12, 0),
                .topView = new DpBottomTooltip(QuickChatList::instance().items(), {}),
                .group = { .citationsPossible = true } });
            return column({ strip, bar });
        },
        QSize(720, 260));
}
