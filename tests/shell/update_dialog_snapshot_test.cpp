#include "update_fixture.h"

#include "kit/ui/w_dialog_look.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"

#include <QLabel>

// Both update dialogs over the window, light and dark: centred, title and description, and the
// buttons in one row with the default (update) last and blue; the forced one has only that one.
TEST_F(UpdateCheckTest, UpdateDialogsInLightAndDark)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? darkMode() : nullptr;
        for (const bool forced : { false, true }) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (forced ? "forced" : "optional"));
            openNavigator();
            Json announced = feed(121, forced);
            announced["release_notes"] = "Faster sync of long recordings.\nFolders open twice as fast.";
            server.setUpdateFeed(announced);
            MacUpdateUtils::resetForTests();
            auto check = testsupport::watch(MacUpdateUtils::checkAndPrompt(page));
            ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
            QApplication::processEvents();
            const QString name
                = QString("after_update_dialog%1.%2").arg(forced ? "_forced" : "", dark ? "dark" : "light");
            const QImage image = testsupport::writeSnapshot(navigator.get(), name);
            ASSERT_FALSE(image.isNull());

            WMacAlertView* view = dialog();
            const QRect box(view->mapTo(navigator.get(), QPoint(0, 0)), view->size());
            EXPECT_LE(std::abs(box.center().x() - navigator->width() / 2), 1);
            EXPECT_LE(std::abs(box.center().y() - navigator->height() / 2), 1);
            auto* title = view->findChild<QLabel*>("title");
            auto* message = view->findChild<QLabel*>("message");
            ASSERT_NE(title, nullptr);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(title->text(), "Update available");
            EXPECT_EQ(message->text().count("\n\n"), 2);
            EXPECT_LT(title->geometry().bottom(), message->geometry().top());
            // Nothing of the text is cut: the labels have the height their text needs.
            EXPECT_GE(message->height(), message->heightForWidth(message->width()));

            const QList<QAbstractButton*> buttons = view->buttons();
            ASSERT_EQ(buttons.size(), forced ? 1 : 3);
            EXPECT_EQ(buttons.constLast()->objectName(), "default");
            // Full-width buttons, one above the other in the given order, none of their labels cut.
            for (int i = 0; i < buttons.size(); ++i) {
                const QRect button = buttons[i]->geometry();
                EXPECT_GT(button.top(), message->geometry().bottom());
                EXPECT_EQ(button.left(), 16);
                EXPECT_EQ(button.width(), view->width() - 32);
                EXPECT_GE(button.width(), buttons[i]->sizeHint().width());
                if (i > 0) {
                    EXPECT_GT(button.top(), buttons[i - 1]->geometry().bottom());
                }
            }
            EXPECT_LE(buttons.constLast()->geometry().bottom(), view->height() - 16);
            // The card in the look of the mode, the default button in its blue.
            const WDialogLook look = WDialogLook::current();
            EXPECT_EQ(look.light, !dark);
            const QColor card = testsupport::blendOver(look.surface, image.pixelColor(box.left() - 4, box.top() + 6));
            EXPECT_LE(testsupport::channelDistance(image.pixelColor(box.left() + 24, box.top() + 6), card), 2);
            const QRect update(buttons.constLast()->mapTo(navigator.get(), QPoint(0, 0)), buttons.constLast()->size());
            EXPECT_LE(
                testsupport::channelDistance(image.pixelColor(update.left() + 4, update.center().y()), look.systemBlue),
                2);
            // The window behind is dimmed by the barrier.
            if (!dark) {
                EXPECT_LT(image.pixelColor(5, 5).lightness(), page->palette().color(QPalette::Window).lightness());
            }

            navigator->pop();
            ASSERT_TRUE(settled(check));
        }
    }
}
