#include "account_fixture.h"

#include "account/safety/data_safety_helper.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_dialog_look.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_page.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "shell/startup/settings_provider.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

namespace {

using accounttest::AccountTest;
using Json = nlohmann::ordered_json;

// Taken from the constant the configuration code exposes, so the cases below sit exactly on the
// boundary whatever its value.
constexpr qint64 kCutoff = ConfigProviderExtension::kDataSafetyCutoffMs;
// This id becomes part of the preference key data_safety_accepted_7, which mark() and the remote
// switch test spell out, so they have to change together.
constexpr qint64 kUid = 7;

// `ms` as the server writes a creation time: local date and time.
QString localTime(qint64 ms)
{
    // The milliseconds have to be kept: cut to whole seconds, kCutoff + 1 could read as no later
    // than the cut-off, and the one-millisecond case would test nothing.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

// The consent against the stand-in server: the configuration catalogue sees the signed-in user
// and the preferences as the started app does; "now" is a day after the cut-off.
class DataSafetyTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // The environment is one global object, so it is saved whole here and put back in
        // TearDown; otherwise these lambdas would stay in force for later tests.
        savedEnvironment = ConfigEnvironment::global();
        ConfigEnvironment& environment = ConfigEnvironment::global();
        // Looks the holder up on each call, so it follows a change of user or an unmounted holder
        // in mid-test. No holder and a holder without a user stay distinct: only the second sets
        // holderMounted.
        environment.userState = [] {
            ConfigUserState state;
            WUserProvider* found = WUserProvider::find();
            state.holderMounted = found != nullptr;
            if (found && found->user())
                state.user = ConfigUser { found->user()->id, found->user()->region, found->user()->createdTime };
            return state;
        };
        // Reads the live preferences, so a mark stored by one accepted alert is seen by the next
        // check in the same test.
        environment.preferenceText = [](const QString& key) { return WStorageUtils::getString(key); };
        // Fixed at 86,400,000 ms past the cut-off, so a creation time that counts as now falls
        // after it whenever the tests run.
        environment.nowMs = [] { return kCutoff + 24 * 3600 * 1000; };
    }

    void TearDown() override
    {
        // Closes open routes while the window and the services still exist, so a dialog left
        // pending can finish before they go away.
        while (navigator && navigator->canPop())
            navigator->pop();
        drain();
        ConfigEnvironment::global() = savedEnvironment;
        switcher.reset();
        Services::resetForTests();
        AccountTest::TearDown();
    }

    // A window whose stored configuration is `config`, the user created at `created` signed in.
    void open(std::optional<QString> created, Json config = Json::object(), WThemeMode mode = WThemeMode::light)
    {
        // The order matters: configuration and theme are in place before openRoot builds the
        // window, and the user comes last because it is openRoot that supplies the users provider.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        switcher = std::make_unique<WThemeModeSwitcher>(mode, std::make_shared<accounttest::NoThemeStore>());
        openRoot();
        Json user { { "id", kUid }, { "login_id", "zub.safe-7" } };
        // Without a value the key is left out altogether, not written as null or as an empty text.
        if (created)
            user["created_time"] = created->toStdString();
        users->setUser(WUser::fromJson(user));
    }

    std::shared_ptr<testsupport::TaskOutcome<bool>> ask()
    {
        // The outcome is still open while an alert is up and already done when nothing had to be
        // asked, so tests look at done before they read the value.
        auto outcome = testsupport::watch(Services::get<AccountServices>().showDataSafetyDialog(window.get()));
        drain();
        return outcome;
    }

    WMacAlertView* alert() const
    {
        // Null covers no navigator, no route and a top route showing another kind of view, so
        // tests can take it as no consent alert on top.
        WRoute* route = navigator ? navigator->currentRoute() : nullptr;
        return route ? qobject_cast<WMacAlertView*>(route->view()) : nullptr;
    }

    // Answers the alert shown: OK or Cancel.
    void answer(bool ok)
    {
        ASSERT_NE(alert(), nullptr);
        // Cancel comes first and Continue second, as the snapshot test checks, so true picks index
        // 1.
        QAbstractButton* button = alert()->buttons().at(ok ? 1 : 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        drain();
    }

    int logs() const { return server.count(QStringLiteral("/rest/app_log"), QStringLiteral("POST")); }
    // An empty result means nothing is stored under the key of user 7; marks of other users do not
    // show here.
    static std::optional<QString> mark() { return WStorageUtils::getString(QStringLiteral("data_safety_accepted_7")); }

    ConfigEnvironment savedEnvironment;
    std::unique_ptr<WThemeModeSwitcher> switcher;
};

TEST_F(DataSafetyTest, AsksOnlyAccountsCreatedAfterTheCutoff)
{
    struct Case {
        const char* label;
        std::optional<QString> created;
        bool asked;
    };
    // The comparison is strict: a time equal to the cut-off is let through, one millisecond later
    // is asked. The last two cases are asked because now is set a day past the cut-off.
    const std::vector<Case> cases {
        { "created at the cut-off", localTime(kCutoff), false },
        { "created a millisecond later", localTime(kCutoff + 1), true },
        { "created long before", localTime(kCutoff - 86400000), false },
        { "unparsable time counts as now", QStringLiteral("soon"), true },
        { "no creation time counts as now", std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The window goes first, while the providers its widgets may use still exist; then the
        // keys are reset, and only then are the providers deleted. Deleting a null pointer does
        // nothing, so the first pass needs no special case.
        window.reset();
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        users = nullptr;
        config = nullptr;
        open(c.created);
        auto outcome = ask();
        EXPECT_EQ(alert() != nullptr, c.asked);
        if (c.asked) {
            EXPECT_FALSE(outcome->done);
            answer(false);
        }
        ASSERT_TRUE(outcome->done);
        // The result means "go on": true for a user who need not be asked, false after Cancel,
        // hence the inverse of asked.
        EXPECT_EQ(*outcome->value, !c.asked);
    }
    // Neither being let through nor cancelling leaves a trace; the log entry and the mark belong
    // to acceptance alone.
    EXPECT_EQ(logs(), 0);
    EXPECT_EQ(mark(), std::nullopt);
}

TEST_F(DataSafetyTest, AcceptingMarksTheUserLogsOnceAndIsNotAskedAgain)
{
    open(localTime(kCutoff + 1));
    auto first = ask();
    ASSERT_NE(alert(), nullptr);
    answer(true);
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(*first->value);
    EXPECT_EQ(mark(), QStringLiteral("1"));
    // The outcome can be done before the log request has reached the server, so the count is
    // waited for.
    ASSERT_TRUE(settle([&] { return logs() == 1; }));
    const Json logged = server.last(QStringLiteral("/rest/app_log"), QStringLiteral("POST")).json;
    EXPECT_EQ(logged.value("type", std::string()), "data_safety");
    EXPECT_EQ(logged.value("payload", std::string()), "accept");

    // Same user, nothing configured: silent.
    auto second = ask();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(second->done);
    EXPECT_TRUE(*second->value);

    // Another account on this machine is asked on its own.
    users->setUser(WUser::fromJson(
        { { "id", 8 }, { "login_id", "zub.safe-8" }, { "created_time", localTime(kCutoff + 1).toStdString() } }));
    // The mark is stored per user id, so the acceptance of user 7 does not speak for user 8.
    auto other = ask();
    EXPECT_NE(alert(), nullptr);
    answer(false);
    EXPECT_FALSE(*other->value);
    drain();
    EXPECT_EQ(logs(), 1);
}

// Without a user holder the dialog and the check must meet on one key, else an accepted consent is
// asked again.
TEST_F(DataSafetyTest, AnAcceptanceWithoutAUserHolderIsNotAskedAgain)
{
    open(localTime(kCutoff + 1));
    // Unmounting hides the provider from find without destroying it, so the pointer stays good for
    // mounting again further down.
    WKeys::instance().unmount(users);
    auto first = ask();
    ASSERT_NE(alert(), nullptr);
    answer(true);
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(*first->value);
    // The literal pins the key that was written and the next line the key that is computed, so a
    // change to only one of them fails here.
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("data_safety_accepted_null")), QStringLiteral("1"));
    EXPECT_EQ(DataSafetyHelper::acceptanceKey(), QStringLiteral("data_safety_accepted_null"));

    auto second = ask();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(second->done);
    EXPECT_TRUE(*second->value);
    // A mounted holder whose user has no id keeps its own key.
    WKeys::instance().mount(users);
    users->setUser(WUser::fromJson({ { "login_id", "zub.safe-x" } }));
    // A missing id reads as -1, which keeps this consent apart from the one given with no holder
    // at all.
    EXPECT_EQ(DataSafetyHelper::acceptanceKey(), QStringLiteral("data_safety_accepted_-1"));
}

TEST_F(DataSafetyTest, DeclinedOrDismissedGoesNoFurtherAndAsksAgainNextTime)
{
    open(localTime(kCutoff + 1));
    auto cancelled = ask();
    answer(false);
    ASSERT_TRUE(cancelled->done);
    EXPECT_FALSE(*cancelled->value);
    EXPECT_EQ(mark(), std::nullopt);

    // Escape closes it without a choice.
    auto dismissed = ask();
    ASSERT_NE(alert(), nullptr);
    // No button is pressed here, yet the outcome must still complete, with false, or the caller
    // would wait for ever.
    QTest::keyClick(alert(), Qt::Key_Escape);
    drain();
    ASSERT_TRUE(dismissed->done);
    EXPECT_FALSE(*dismissed->value);
    EXPECT_EQ(mark(), std::nullopt);

    auto again = ask();
    EXPECT_NE(alert(), nullptr);
    answer(false);
    drain();
    EXPECT_EQ(logs(), 0);
}

TEST_F(DataSafetyTest, TheRemoteSwitchOverridesTheMarkAndTheCutoff)
{
    // Remote true: a user who accepted before is asked, and accepting marks and logs again.
    testsupport::await(WStorageUtils::putString(QStringLiteral("data_safety_accepted_7"), QStringLiteral("1")));
    // Created a day before the cut-off and already marked, this user would be let through on both
    // counts, so only the remote true can raise the alert.
    open(localTime(kCutoff - 86400000), Json { { "show_data_safety_dialog", true } });
    auto asked = ask();
    ASSERT_NE(alert(), nullptr);
    answer(true);
    EXPECT_TRUE(*asked->value);
    // An acceptance does not satisfy a remote true: each ask raises the alert again, so two
    // acceptances give two log entries while the mark stays "1".
    auto again = ask();
    ASSERT_NE(alert(), nullptr);
    answer(true);
    EXPECT_TRUE(*again->value);
    EXPECT_EQ(mark(), QStringLiteral("1"));
    EXPECT_TRUE(settle([&] { return logs() == 2; }));

    // Remote false: a new account without a mark is asked nothing.
    while (navigator->canPop())
        navigator->pop();
    window.reset();
    WKeys::instance().resetForTests();
    delete users;
    delete config;
    users = nullptr;
    config = nullptr;
    // The mark from the first half would silence the question by itself. With it gone and a
    // creation time past the cut-off, the remote false is the only reason left not to ask.
    testsupport::await(WStorageUtils::remove(QStringLiteral("data_safety_accepted_7")));
    open(localTime(kCutoff + 1), Json { { "show_data_safety_dialog", false } });
    auto silent = ask();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(silent->done);
    EXPECT_TRUE(*silent->value);
}

TEST_F(DataSafetyTest, AFailedWriteOfTheMarkStillLetsTheUserGoOn)
{
    // The preferences live under a plain file: no write can succeed.
    QTemporaryFile blocker;
    ASSERT_TRUE(blocker.open());
    // The parent of prefs.json is a regular file, so its folder cannot exist. The blocker must
    // live to the end of the test, because its file is deleted with it.
    WStorageUtils::resetForTests(blocker.fileName() + QStringLiteral("/prefs.json"));
    testsupport::await(WStorageUtils::init());
    open(localTime(kCutoff + 1));
    auto asked = ask();
    answer(true);
    ASSERT_TRUE(asked->done);
    // The answer counts even though the mark is lost, and the log entry is still sent.
    EXPECT_TRUE(*asked->value);
    EXPECT_TRUE(settle([&] { return logs() == 1; }));
}

TEST_F(DataSafetyTest, TheNewButtonCreatesNothingWithoutConsent)
{
    open(localTime(kCutoff + 1));
    WKeys::instance().mount(new SettingsProvider(window.get()));
    RootPages::setHomeFactory([](QWidget* parent, bool isNewUser) { return new HomePage(isNewUser, parent); });
    RootPages::showHome(window.get(), false);
    drain();
    auto* home = qobject_cast<HomePage*>(RootPages::current());
    ASSERT_NE(home, nullptr);
    // Looks at the top route on each call, so the same check serves before and after consent.
    const auto sheet = [&]() -> TDraggableMenuSheet* {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<TDraggableMenuSheet*>(route->view()) : nullptr;
    };

    QTest::mouseClick(home->floatingBtn()->item(QStringLiteral("add")), Qt::LeftButton);
    drain();
    answer(false);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(alert(), nullptr);
    // Declining has to stop the flow before the choice and also before a notebook is created, so
    // the request count is checked beside the missing sheet.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("POST")), 0);

    // With consent the same button goes on to the choice of what to add.
    QTest::mouseClick(home->floatingBtn()->item(QStringLiteral("add")), Qt::LeftButton);
    drain();
    answer(true);
    EXPECT_TRUE(settle([&] { return sheet() != nullptr; }));
}

TEST_F(DataSafetyTest, SnapshotOfTheConsentAlert)
{
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        // False in the first pass. In the second, the light window and its switcher are gone
        // before open builds the dark ones.
        if (window) {
            while (navigator->canPop())
                navigator->pop();
            drain();
            window.reset();
            WKeys::instance().resetForTests();
            delete users;
            delete config;
            users = nullptr;
            config = nullptr;
            switcher.reset();
        }
        open(localTime(kCutoff + 1), Json::object(), dark ? WThemeMode::dark : WThemeMode::light);
        auto asked = ask();
        WMacAlertView* view = alert();
        ASSERT_NE(view, nullptr);
        const QImage image
            = testsupport::writeSnapshot(window.get(), QStringLiteral("after_data_safety_alert_") + mode);
        ASSERT_FALSE(image.isNull());

        const auto* title = view->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("AI data processing"));
        const auto* box = view->findChild<QWidget*>(QStringLiteral("DataSafetyMessage"));
        ASSERT_NE(box, nullptr);
        const auto* message = box->findChild<QLabel*>(QStringLiteral("message"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().startsWith(QStringLiteral("To create transcripts")));
        // Left-aligned at 11.5, 8 units below the title (beyond the alert's own spacing).
        EXPECT_EQ(message->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        // A font's pixel size is a whole number, so the expected value goes through the same
        // conversion instead of being compared with 11.5.
        EXPECT_EQ(message->font().pixelSize(), WTextStyle { .fontSize = 11.5 }.toFontOver(QFont()).pixelSize());
        EXPECT_EQ(box->layout()->contentsMargins().top(), int(std::lround(WScreenUtil::instance().h(8))));
        EXPECT_GT(message->mapTo(view, QPoint()).y(), title->geometry().bottom() + 8);
        // The argument is true for the light look, hence the negation.
        EXPECT_EQ(message->palette().color(QPalette::WindowText), WDialogLook::resolve(!dark).title);
        // Cancel with the toolkit's label, then "Continue": the default, not destructive.
        const QList<QAbstractButton*> buttons = view->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), WPageUtils::toolkitCancelLabel());
        EXPECT_EQ(buttons[1]->text(), QStringLiteral("Continue"));
        EXPECT_EQ(buttons[1]->objectName(), QStringLiteral("default"));
        EXPECT_FALSE(buttons[1]->property("destructive").toBool());
        EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("action"));
        // Ends the alert, so the next pass does not pull the window down under a pending dialog.
        answer(false);
        EXPECT_FALSE(*asked->value);
    }
}

} // namespace
