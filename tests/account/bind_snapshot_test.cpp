#include "bind_fixture.h"

#include "kit/theme/w_theme_mode_switcher.h"
#include "support/snapshot.h"

namespace {

using accounttest::BindAccountTest;

QRect bindRectInWindow(QWidget* view, QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

TEST_F(BindAccountTest, ThePageInBothModes)
{
    for (const bool dark : { false, true }) {
        const auto switcher = dark
            ? std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<accounttest::NoThemeStore>())
            : nullptr;
        if (page) {
            MacDesktopSubPageController::instance().resetForTesting();
            window.reset();
            WKeys::instance().resetForTests();
            delete users;
            delete config;
            users = nullptr;
            config = nullptr;
        }
        openBindingPage();
        drain();
        const QString name = QStringLiteral("after_bind_account_%1_1280x800").arg(dark ? "dark" : "light");
        const QImage image = testsupport::writeSnapshot(window.get(), name);
        ASSERT_FALSE(image.isNull());
        SCOPED_TRACE(name.toStdString());

        SpCard* card = page->card();
        ASSERT_EQ(card->rows().size(), 2);
        // The card: white on the light page, the dark card grey on the black one.
        EXPECT_EQ(card->look().card, dark ? WColor(0xFF1C1C1E) : WColor(WColors::white));
        const QRect cardRect = bindRectInWindow(card, window.get());
        EXPECT_EQ(image.pixelColor(cardRect.center().x(), cardRect.top() + 2).rgb(),
            (dark ? QColor(0xFF1C1C1E) : QColor(Qt::white)).rgb());
        EXPECT_EQ(image.pixelColor(cardRect.left() - 8, cardRect.center().y()).rgb(),
            myColorTheme().background.toQColor().rgb());
        // Centred in the window, no wider than its column.
        EXPECT_NEAR(cardRect.center().x(), 640, 2);
        EXPECT_LE(cardRect.width(), 640);

        // Rows of equal width and height, one divider between them, inset 16 on both sides.
        QWidget* apple = card->rows().at(0);
        QWidget* google = card->rows().at(1);
        EXPECT_EQ(apple->width(), google->width());
        EXPECT_EQ(apple->width(), card->width());
        EXPECT_EQ(apple->height(), google->height());
        ASSERT_EQ(card->dividerYs().size(), 1);
        EXPECT_EQ(card->dividerYs().first(), google->y());

        // Both logos sit in a box of one size at one x; the names start at one x.
        QWidget* appleBox = page->appleLogin()->findChild<QWidget*>(QStringLiteral("LogoBox"));
        QWidget* googleBox = page->googleLogin()->findChild<QWidget*>(QStringLiteral("LogoBox"));
        ASSERT_TRUE(appleBox && googleBox);
        EXPECT_EQ(appleBox->size(), QSize(20, 20));
        EXPECT_EQ(googleBox->size(), appleBox->size());
        EXPECT_EQ(bindRectInWindow(appleBox, window.get()).x(), cardRect.x() + 16);
        EXPECT_EQ(bindRectInWindow(googleBox, window.get()).x(), bindRectInWindow(appleBox, window.get()).x());
        auto* appleName = page->appleLogin()->findChild<WText*>(QStringLiteral("RowName"));
        auto* googleName = page->googleLogin()->findChild<WText*>(QStringLiteral("RowName"));
        ASSERT_TRUE(appleName && googleName);
        EXPECT_EQ(appleName->text(), "Apple");
        EXPECT_EQ(googleName->text(), "Gmail");
        EXPECT_EQ(bindRectInWindow(appleName, window.get()).x(), bindRectInWindow(googleName, window.get()).x());
        EXPECT_EQ(appleName->effectiveColor(), myColorTheme().text.toQColor());
        // Logos and names centred on their row's middle.
        EXPECT_NEAR(bindRectInWindow(appleBox, window.get()).center().y(),
            bindRectInWindow(apple, window.get()).center().y(), 1);
        EXPECT_NEAR(bindRectInWindow(googleName, window.get()).center().y(),
            bindRectInWindow(google, window.get()).center().y(), 1);
        // The arrow at the right end, 16 in from the card's edge.
        auto* arrow = apple->findChild<QWidget*>(QStringLiteral("SpCardArrow"));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(bindRectInWindow(arrow, window.get()).right(), cardRect.right() - 16);

        // The description below the card, starting near its left edge, fully shown.
        QLabel* description = page->description();
        EXPECT_GT(bindRectInWindow(description, window.get()).top(), cardRect.bottom());
        EXPECT_LT(bindRectInWindow(description, window.get()).bottom(), 800);
        EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    }
}

} // namespace
