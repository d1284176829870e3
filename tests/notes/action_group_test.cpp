/*
 * Checks the row of note actions and the chat bar by clicking them offscreen and by drawing them.
 * The row is tested first as a plain list of ids worked out from two flags, then as real buttons
 * whose clicks report those same ids. The chat bar depends on a stored setting, so a test has to
 * call `useDictation` before it builds a bar.
 */
#include "notes/actions/action_group.h"
#include "notes_view_fixture.h"
#include "kit/store/w_storage_utils.h"
#include "support/wait.h"
#include "ui_kit/speech/stt_utils.h"
#include "support/offscreen.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/widgets/w_text.h"

#include <QTest>

using namespace notestest;

namespace {

// Dictation offered or not, as the stored "stt_ok" says.
void useDictation(bool available)
{
    // The write is awaited before the reset, so that when the shared `SttUtils` instance looks
    // again it finds the new value.
    testsupport::await(WStorageUtils::putBool(QStringLiteral("stt_ok"), available));
    SttUtils::instance().resetForTest();
}

using ActionGroupTest = NotesViewTest;

} // namespace

// Regenerate, copy and export are present in all four flag combinations. Edit and translate join
// at their fixed places without moving the others out of order.
TEST_F(ActionGroupTest, ButtonsFollowTheFlagsInTheirFixedOrder)
{
    const QStringList all = { "edit", "regenerate", "copy", "translate", "export" };
    const struct {
        bool edit;
        bool translate;
        QStringList ids;
    } cases[] = {
        { false, false, { "regenerate", "copy", "export" } },
        { true, false, { "edit", "regenerate", "copy", "export" } },
        { false, true, { "regenerate", "copy", "translate", "export" } },
        { true, true, all },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionGroup::buttonIds(c.edit, c.translate), c.ids) << c.edit << c.translate;

    QStringList tapped;
    ActionGroup group({ .showEdit = true, .showTranslate = true, .onAction = [&](const QString& id) { tapped << id; } });
    testsupport::showOffscreen(&group, QSize(400, 60));
    ASSERT_EQ(group.ids(), all);
    for (const QString& id : all)
        QTest::mouseClick(group.button(id), Qt::LeftButton);
    EXPECT_EQ(tapped, all);
    // Spread from end to end: the first button starts at the inset, the last ends at it.
    EXPECT_EQ(group.button("edit")->geometry().left(), 16);
    // `QRect::right()` is left plus width minus 1, so a button that ends at the inset of 16 in a
    // width of 400 reports 383.
    EXPECT_EQ(group.button("export")->geometry().right(), 400 - 16 - 1);
}

TEST_F(ActionGroupTest, TheChatBarShowsAMicrophoneOnlyWithDictation)
{
    int taps = 0;
    int micTaps = 0;
    auto params = [&] {
        return DummyChat::Params { .onTap = [&] { ++taps; }, .onTapMic = [&] { ++micTaps; }, .hint = "Ask anything" };
    };
    useDictation(false);
    DummyChat plain(params());
    testsupport::showOffscreen(&plain, QSize(320, 41));
    EXPECT_EQ(plain.micButton(), nullptr);
    // Without a microphone a click near the right edge is an ordinary tap, just like one on the
    // hint, which makes two.
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseClick(plain.hintText(), Qt::LeftButton);
    EXPECT_EQ(taps, 2);

    useDictation(true);
    DummyChat withMic(params());
    testsupport::showOffscreen(&withMic, QSize(320, 41));
    ASSERT_NE(withMic.micButton(), nullptr);
    QTest::mouseClick(withMic.micButton(), Qt::LeftButton);
    EXPECT_EQ(micTaps, 1);
    // Still 2, so a click on the microphone does not reach the bar beneath it as well.
    EXPECT_EQ(taps, 2);
}

TEST_F(ActionGroupTest, Snapshots)
{
    useDictation(true);
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        layout->addWidget(new ActionGroup({ .showEdit = true, .showTranslate = true }));
        layout->addWidget(new ActionGroup({}));
        // The long hint puts the shortening of the text next to the microphone into the picture.
        layout->addWidget(new DummyChat({ .hint = "Ask anything about your notebooks, with a hint too long to fit" }));
        EXPECT_FALSE(snapshotInFrame(column, QStringLiteral("note_action_group"), QSize(400, 200), dark).isNull());
    }
}
