/*
 * Builds the login page and its email sheet in the fixture's window, in light and dark mode,
 * writes each state to an image and checks layout, colours and texts. A pass sets the mode and the
 * stored last channel first and builds the window after that, because both must be in force when
 * the page is built. Other tests step the kit clock by hand to move the banner, or swap the Apple
 * and Google sign-in functions for doubles and follow a click through to the stored channel and
 * the server.
 */
#include "account_fixture.h"

#include "account/login/email_login_sheet.h"
#include "account/login/login_widgets.h"
#include "kit/ui/w_route.h"
#include "support/snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace {

using accounttest::AccountTest;

class LoginSnapshotTest : public AccountTest {
protected:
    // The caller must hold the result for as long as the mode is to last. Light gives null: no
    // switcher is made, and the checks then expect the light colours.
    std::unique_ptr<WThemeModeSwitcher> mode(bool dark)
    {
        return dark ? std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<accounttest::NoThemeStore>())
                    : nullptr;
    }
    // Replaces the window so that the next page is built from the current storage and theme. The
    // window goes first, so none of its widgets is left when the keys are reset and users and
    // config are deleted.
    void reopen(QSize size)
    {
        window.reset();
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        users = nullptr;
        config = nullptr;
        openRoot(size);
        QApplication::processEvents();
    }
    // The centre of a view in the window's coordinates.
    QPoint centreOf(QWidget* view) const { return view->mapTo(window.get(), view->rect().center()); }
};

TEST_F(LoginSnapshotTest, ThePageInBothModesAndWidthsWithAndWithoutTheLastChannel)
{
    for (const bool dark : { false, true }) {
        const auto switcher = mode(dark);
        for (const QSize size : { QSize(1280, 800), QSize(1000, 800) }) {
            for (const bool withLast : { false, true }) {
                // The store outlives a pass: the one before may have left "google" in it, so the
                // false case must remove the key and not just skip the write.
                if (withLast)
                    testsupport::await(WStorageUtils::putString(QStringLiteral("llw"), QStringLiteral("google")));
                else
                    testsupport::await(WStorageUtils::remove(QStringLiteral("llw")));
                reopen(size);
                LoginPage* page = loginPage();
                ASSERT_NE(page, nullptr);
                // Dark, 1000 wide and with a stored channel gives
                // "after_login_dark_1000x800_last_used".
                const QString name = QStringLiteral("after_login_%1_%2x%3%4")
                                         .arg(dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(withLast ? "_last_used" : "");
                const QImage image = testsupport::writeSnapshot(window.get(), name);
                ASSERT_FALSE(image.isNull());
                SCOPED_TRACE(name.toStdString());

                // One centred column; the three secondary buttons share its width equally.
                const int middle = size.width() / 2;
                // The middle is 640 or 500. The 2 pixels leave room for rounding: the centre of a
                // view 480 wide is 239, not 240.
                EXPECT_NEAR(centreOf(page->column()).x(), middle, 2);
                EXPECT_NEAR(centreOf(page->bannerStrip()).x(), middle, 2);
                EXPECT_EQ(page->appleButton()->width(), page->column()->width());
                EXPECT_EQ(page->googleButton()->width(), page->emailButton()->width());
                // A width split in three may leave a pixel over: 400 gives 133, 133 and 134.
                EXPECT_NEAR(page->emailButton()->width(), page->skipButton()->width(), 1);
                // geometry() is in the parent's coordinates, so the Google button's top is mapped
                // to the column before it is compared.
                EXPECT_LT(page->appleButton()->geometry().bottom(),
                    page->googleButton()->mapTo(page->column(), QPoint()).y());
                // The page fits the window: the footer ends above the bottom edge.
                EXPECT_LT(page->footer()->mapTo(window.get(), QPoint(0, page->footer()->height())).y(), size.height());
                // Apple is black on light, white on dark, with the opposite text.
                EXPECT_EQ(page->appleButton()->params().fill, dark ? WColors::white : WColors::black);
                EXPECT_EQ(page->appleButton()->params().textColor, dark ? WColors::black : WColors::white);
                EXPECT_EQ(page->look().background, myColorTheme().background);
                const QColor corner = image.pixelColor(4, image.height() - 4);
                EXPECT_EQ(corner.rgb(), myColorTheme().background.toQColor().rgb());
                // The last channel line only when one is stored.
                if (withLast) {
                    ASSERT_NE(page->lastUsedLabel(), nullptr);
                    EXPECT_EQ(page->lastUsedLabel()->text(), "Last used with Google");
                } else {
                    EXPECT_EQ(page->lastUsedRow(), nullptr);
                }
                EXPECT_EQ(page->googleButton()->text(), "Google");
                EXPECT_EQ(page->skipButton()->text(), "Continue as guest");
                // The strip stands still while kit time does.
                EXPECT_EQ(page->bannerStrip()->offset(), 0);
            }
        }
    }
}

TEST_F(LoginSnapshotTest, TheBannerStripMovesOnKitTimeAndWraps)
{
    openRoot();
    LoginBannerStrip* strip = loginPage()->bannerStrip();
    // The clock is moved by hand here, so ten ticks give exactly ten steps from offset 0.
    WUiClock::instance().advance(LoginBannerStrip::kTickMs * 10);
    EXPECT_DOUBLE_EQ(strip->offset(), 10 * LoginBannerStrip::kStepPx);
    // Rounded up so that the ticks cover a full round: a round of 100.2 pixels with steps of 0.5
    // would take 201 ticks, not 200. With the ten ticks before, the strip has travelled past the
    // round, and only a wrap keeps the offset below it.
    const int ticksPerRound = int(std::ceil(strip->roundWidth() / LoginBannerStrip::kStepPx));
    WUiClock::instance().advance(qint64(LoginBannerStrip::kTickMs) * ticksPerRound);
    EXPECT_LT(strip->offset(), strip->roundWidth());
}

TEST_F(LoginSnapshotTest, LastChannelTexts)
{
    struct Case {
        std::optional<QString> stored;
        const char* shown;
    };
    // The unknown "fax" is stored but counts like no value: no text and no row.
    for (const Case& c : { Case { std::nullopt, "" }, Case { QStringLiteral("apple"), "Apple" },
             Case { QStringLiteral("google"), "Google" }, Case { QStringLiteral("email"), "Email" },
             Case { QStringLiteral("skip"), "Continue as guest" }, Case { QStringLiteral("fax"), "" } }) {
        if (c.stored)
            testsupport::await(WStorageUtils::putString(QStringLiteral("llw"), *c.stored));
        else
            testsupport::await(WStorageUtils::remove(QStringLiteral("llw")));
        // Built after the write and without a window; whether there is a last-used row is settled
        // without showing the page.
        LoginPage page;
        EXPECT_EQ(page.displayLastLoginWith(), c.shown) << c.stored.value_or("none").toStdString();
        EXPECT_EQ(page.lastUsedRow() == nullptr, QString::fromLatin1(c.shown).isEmpty());
    }
}

TEST_F(LoginSnapshotTest, TheUnsetRoadsShowTheirFailureToasts)
{
    openRoot();
    QTest::mouseClick(loginPage()->googleButton(), Qt::LeftButton);
    EXPECT_EQ(overlayText(), "Google sign-in failed. Please try again.");
    QStringList roads;
    // The Apple double never calls back, so the stored channel checked below can come only from
    // the Google click.
    LoginPage::setAppleSignIn([&roads](QWidget*, std::function<void(WAuthData)>) { roads.append("apple"); });
    LoginPage::setGoogleSignIn([&roads](QWidget*, std::function<void(WAuthData)> onSuccess) {
        roads.append("google");
        WAuthData identity;
        identity.uid = "g1";
        onSuccess(identity);
    });
    QTest::mouseClick(loginPage()->appleButton(), Qt::LeftButton);
    QTest::mouseClick(loginPage()->googleButton(), Qt::LeftButton);
    EXPECT_EQ(roads, (QStringList { "apple", "google" }));
    // The login goes on after the click returns, so the test waits for the stored channel before
    // it looks at the request.
    ASSERT_TRUE(settle([&] { return pref("llw") == QStringLiteral("google"); }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json["login_id"], "zub.g1");
}

TEST_F(LoginSnapshotTest, TheEmailSheetInBothModes)
{
    for (const bool dark : { false, true }) {
        const auto switcher = mode(dark);
        for (const bool filled : { false, true }) {
            reopen(QSize(1280, 800));
            loginPage()->handleEmailLogin();
            drain();
            auto* sheet = qobject_cast<EmailLoginSheet*>(navigator->currentRoute()->view());
            ASSERT_NE(sheet, nullptr);
            if (filled) {
                sheet->emailField()->setText(QStringLiteral("ann@example.org"));
                sheet->passwordField()->setText(QStringLiteral("secret"));
            }
            drain();
            const QString name
                = QStringLiteral("after_email_sheet_%1%2").arg(dark ? "dark" : "light", filled ? "_filled" : "");
            ASSERT_FALSE(testsupport::writeSnapshot(window.get(), name).isNull());
            EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
            EXPECT_EQ(sheet->emailField()->maxLength(), 500);
            EXPECT_EQ(sheet->passwordField()->maxLength(), 5000);
            // The forgot link sits at the right edge of the fields, under them.
            const QRect field = sheet->passwordField()->geometry();
            // Both rectangles are in parent coordinates, so the comparison holds only while the
            // link and the field share a parent.
            const QRect forgot = sheet->forgotPasswordLink()->geometry();
            EXPECT_NEAR(forgot.right(), field.right(), 2);
            EXPECT_GT(forgot.top(), field.bottom());
            EXPECT_TRUE(sheet->signUpLink()->text().contains("Sign up"));
        }
    }
}

} // namespace
