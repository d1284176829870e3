#include "ui_kit/sheets_fixture.h"

#include "kit/app_config.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_deployment_settings.h"
#include "shell/subscribe/subscribe_for_update_sheet.h"
#include "stand_in_server.h"
#include "support/manual_clock.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>

namespace {

using Json = nlohmann::ordered_json;

// The sheet over a page in a navigator under the loading overlay, against the stand-in server,
// with private preferences.
class SubscribeSheetTest : public SheetsTest {
protected:
    // The order matters: the server has to be running before its address is read, and the address
    // has to be in the environment before the settings are loaded for the identity. The
    // preferences folder is emptied so that details left on disk by an earlier test can't fill the
    // fields, and the window is built last, on top of all this.
    void SetUp() override
    {
        SheetsTest::SetUp();
        ASSERT_TRUE(server.start());
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("subscribe");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        openHosted();
    }

    void TearDown() override
    {
        // Clears the overlay while its host still exists. The preferences and the environment
        // variable are process-wide, so they are put back for whichever fixture runs next.
        WLoadingUtils::dismiss();
        host.reset();
        WStorageUtils::resetForTests();
        qunsetenv("OSTREL_API_BASE");
        SheetsTest::TearDown();
    }

    // A fresh window in the mode in force: page, navigator, overlay.
    void openHosted()
    {
        // Also called in the middle of a test to replace the window, so the old one goes first.
        // The pointers page and nav are reassigned here, and the navigator key is mounted on the
        // new navigator; pointers taken from the earlier window must be fetched again.
        navigator.reset();
        host.reset();
        page = new QWidget;
        testsupport::fillThemeBackground(*page);
        nav = new WNavigator(page);
        host = std::make_unique<WLoadingOverlayHost>(nav);
        WKeys::instance().navigatorKey.mount(nav);
        host->resize(1280, 800);
        showOffscreen(host.get());
    }

    // Null when no route is current or when the current one shows some other view, so the tests
    // also use it to see that the sheet has closed.
    SubscribeForUpdateSheet* sheet() const
    {
        WRoute* route = nav->currentRoute();
        return route ? qobject_cast<SubscribeForUpdateSheet*>(route->view()) : nullptr;
    }

    // Opens the sheet; `closed` completes when it closes.
    SubscribeForUpdateSheet* open()
    {
        // Qt gives keyboard focus only within the active window, and the focus checks depend on
        // it.
        QApplication::setActiveWindow(host.get());
        // Each opening replaces `closed`, so it speaks only for the latest sheet. A test that
        // opens several has to settle one before opening the next.
        closed = testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, new SubscribeForUpdateSheet));
        QApplication::processEvents();
        return sheet();
    }

    void submit()
    {
        // A fatal assertion leaves only this helper; the calling test carries on after it.
        ASSERT_NE(sheet(), nullptr);
        tap(sheet()->sheet()->button());
    }

    // Empty both when the overlay shows nothing and when it shows something other than a toast, so
    // waiting for a value passes over a loading indicator.
    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    // The server is a member of the fixture, which is built anew for each test, so the count
    // starts at zero.
    int posts() const { return server.count(QStringLiteral("/rest/zub_track"), QStringLiteral("POST")); }

    testserver::StandInServer server;
    std::unique_ptr<WLoadingOverlayHost> host;
    WNavigator* nav = nullptr;
    std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariant>>> closed;
};

} // namespace

TEST_F(SubscribeSheetTest, AFirstSignUpIsSentTrimmedStoredAndClosesTheSheet)
{
    SubscribeForUpdateSheet* opened = open();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->nameField()->text().isEmpty());
    EXPECT_TRUE(opened->emailField()->text().isEmpty());
    EXPECT_EQ(opened->sheet()->buttonText(), "Submit");
    // The field has to gain focus without a click once the sheet is open.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened->nameField()->hasFocus(); }, 5000));
    QTest::keyClicks(opened->nameField(), "  Ann Lee ");
    // Return in the name field moves on to the address.
    QTest::keyClick(opened->nameField(), Qt::Key_Return);
    EXPECT_TRUE(opened->emailField()->hasFocus());
    // Both fields are typed with outer spaces. "  Ann Lee " must arrive as "Ann Lee", losing the
    // outer spaces but keeping the inner one.
    QTest::keyClicks(opened->emailField(), " ann@example.org  ");
    submit();
    ASSERT_TRUE(settled(closed));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(toast(), "Thanks for subscribing! We'll keep you posted.");
    ASSERT_EQ(posts(), 1);
    const Json sent = server.last(QStringLiteral("/rest/zub_track"), QStringLiteral("POST")).json;
    EXPECT_EQ(sent.value("type", ""), "updates");
    EXPECT_EQ(sent.value("platform", ""), "mac");
    // The payload is JSON text held as a string inside the JSON body, so this compares characters:
    // the order of name and email and the lack of spaces count too.
    EXPECT_EQ(sent.value("payload", ""), R"({"name":"Ann Lee","email":"ann@example.org"})");
    EXPECT_EQ(WStorageUtils::getString("email"), "ann@example.org");
    EXPECT_EQ(WStorageUtils::getString("name"), "Ann Lee");

    // Reopened: both fields filled and the button says update; a second submit keeps it open.
    SubscribeForUpdateSheet* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->nameField()->text(), "Ann Lee");
    EXPECT_EQ(again->emailField()->text(), "ann@example.org");
    EXPECT_EQ(again->sheet()->buttonText(), "Update");
    EXPECT_TRUE(again->isValid());
    again->emailField()->setText("ann.lee@example.org");
    // Return in the address field submits.
    QTest::keyClick(again->emailField(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return posts() == 2; }));
    // The post is counted when the server receives it, which is before the answer can lead to a
    // write, so the stored address needs a wait of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return WStorageUtils::getString("email") == "ann.lee@example.org"; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toast().has_value(); }));
    // Gives a close that was already queued the chance to run, so that finding the sheet open
    // afterwards means something.
    QApplication::processEvents();
    EXPECT_EQ(sheet(), again);
    EXPECT_FALSE(closed->done);
}

TEST_F(SubscribeSheetTest, AnInvalidAddressIsRefusedOnTapEvenWhenTheButtonLooksInactive)
{
    // Nothing, only spaces, no domain after the @, and no @ at all.
    for (const char* typed : { "", "   ", "ann@", "ann example.org" }) {
        SCOPED_TRACE(typed);
        SubscribeForUpdateSheet* opened = open();
        ASSERT_NE(opened, nullptr);
        opened->emailField()->setText(QString::fromLatin1(typed));
        // isValid only tells whether the field holds any text: false for "", but true for "   "
        // and "ann@". The address itself is judged on submit, so all four rounds must end in the
        // same refusal.
        EXPECT_EQ(opened->isValid(), !QString::fromLatin1(typed).isEmpty());
        // The refusal reads the same in every round, so a toast left from the round before would
        // satisfy the wait below.
        WLoadingUtils::dismiss();
        submit();
        ASSERT_TRUE(testsupport::waitUntil([&] { return toast().has_value(); }));
        EXPECT_EQ(toast(), "Invalid email address");
        EXPECT_EQ(sheet(), opened);
        EXPECT_EQ(posts(), 0);
        // A refused sheet stays open, so it is popped here and its closing awaited before the next
        // round opens another.
        nav->pop();
        ASSERT_TRUE(settled(closed));
    }
    EXPECT_FALSE(WStorageUtils::getString("email").has_value());
}

TEST_F(SubscribeSheetTest, TheNameTakesAtMostAHundredCharactersAndMayBeEmpty)
{
    SubscribeForUpdateSheet* opened = open();
    ASSERT_NE(opened, nullptr);
    // One character over the limit: of 101 typed, the last is dropped and 100 remain.
    QTest::keyClicks(opened->nameField(), QString(101, QLatin1Char('n')));
    EXPECT_EQ(opened->nameField()->text(), QString(100, QLatin1Char('n')));
    opened->nameField()->clear();
    opened->emailField()->setText("bo@example.org");
    submit();
    ASSERT_TRUE(settled(closed));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_track"), QStringLiteral("POST")).json.value("payload", ""),
        R"({"name":"","email":"bo@example.org"})");
    // An empty name is stored as an empty string. A missing entry would give no value and fail
    // this comparison.
    EXPECT_EQ(WStorageUtils::getString("name"), "");
}

TEST_F(SubscribeSheetTest, ACancelledOrFailedSendShowsWhyAndStoresNothing)
{
    // Known old details make any unwanted write visible as a change.
    testsupport::await(WStorageUtils::putString("email", "old@example.org"));
    testsupport::await(WStorageUtils::putString("name", "Old"));

    // The server refuses.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_track"),
        testserver::Scripted::apiError(3, QStringLiteral("Try again tomorrow")).times(1));
    // The scripted refusal serves one request only, so it is used up by this submit and can't
    // answer the next.
    SubscribeForUpdateSheet* opened = open();
    ASSERT_NE(opened, nullptr);
    opened->emailField()->setText("new@example.org");
    submit();
    ASSERT_TRUE(testsupport::waitUntil([&] { return toast() == "Try again tomorrow"; }));
    EXPECT_EQ(WStorageUtils::getString("email"), "old@example.org");
    EXPECT_EQ(sheet(), opened);

    // The user gives up waiting.
    testsupport::ManualClock clock;
    // From here the server keeps the request open without answering, which leaves the loading
    // state up for as long as the test needs.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_track"), testserver::Scripted::hold());
    WLoadingUtils::dismiss();
    submit();
    // Cancelling before the request has reached the server would test a different case, so wait
    // until it is held there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // Looked up afresh on each call, giving null when there is no panel or the panel holds no
    // loading view, so the assertion below fails cleanly instead of crashing.
    const auto cancelButton = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        WCustomLoading* loading = panel ? panel->findChild<WCustomLoading*>() : nullptr;
        return loading ? loading->cancelButton() : nullptr;
    };
    // Moves the clock by exactly the delay after which cancelling is offered, so no real time has
    // to pass; the event round then lets the button appear.
    clock.advance(std::chrono::milliseconds(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs));
    QApplication::processEvents();
    ASSERT_NE(cancelButton(), nullptr);
    ASSERT_TRUE(cancelButton()->isVisible());
    cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return toast() == wTr(Msg::commonCancelled); }));
    EXPECT_EQ(WStorageUtils::getString("email"), "old@example.org");
    EXPECT_EQ(WStorageUtils::getString("name"), "Old");
    EXPECT_EQ(sheet(), opened);
    // The request already sent is not withdrawn, and its late answer stores nothing.
    server.clearScripts();
    server.releaseHeld();
    // No held request means the server has let go of it, not that the app has handled the answer.
    // The event rounds below give a late answer time to do harm before the stored address is
    // compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 0; }));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(WStorageUtils::getString("email"), "old@example.org");
}

TEST_F(SubscribeSheetTest, APreferencesWriteThatFailsIsToldAndKeepsTheOldDetails)
{
    // The old values are both the starting state and the expected end state. With none, the failed
    // write must leave the entries missing, not empty.
    const struct {
        const char* what;
        std::optional<QString> oldEmail;
        std::optional<QString> oldName;
    } cases[] = {
        { "an update of stored details", QStringLiteral("old@example.org"), QStringLiteral("Old") },
        { "a first sign-up", std::nullopt, std::nullopt },
    };
    const QString folder
        = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("subscribe");
    const QString prefsPath = QDir(folder).filePath(QStringLiteral("prefs.json"));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The first row stores details, so the second needs a new folder and a reloaded store to
        // be a true first sign-up.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        WStorageUtils::resetForTests(prefsPath);
        testsupport::await(WStorageUtils::init());
        // Only the address is tested before both values are read, so a row with an old address
        // must have an old name too.
        if (row.oldEmail) {
            testsupport::await(WStorageUtils::putString("email", *row.oldEmail));
            testsupport::await(WStorageUtils::putString("name", *row.oldName));
        }
        SubscribeForUpdateSheet* opened = open();
        ASSERT_NE(opened, nullptr);
        opened->nameField()->setText("New Name");
        opened->emailField()->setText("new@example.org");
        // The folder of the preferences turns into a file: no write can succeed.
        QDir(folder).removeRecursively();
        // With a plain file under the folder's name, prefs.json can't be created below it, and the
        // folder can't be made again either.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        WLoadingUtils::dismiss();
        submit();
        ASSERT_TRUE(testsupport::waitUntil([&] { return toast().has_value(); }));
        EXPECT_EQ(toast(), "Couldn't save your details on this device. Please try again.");
        // The preferences file was deleted with its folder, so these answers come from memory: the
        // new details must not linger there after the write has failed.
        EXPECT_EQ(WStorageUtils::getString("email"), row.oldEmail);
        EXPECT_EQ(WStorageUtils::getString("name"), row.oldName);
        // The sheet stays with what was typed, for another try.
        EXPECT_EQ(sheet(), opened);
        EXPECT_EQ(opened->emailField()->text(), "new@example.org");
        // Removing a directory recursively doesn't remove a plain file, so the blocker has to go
        // by itself, or the folder couldn't be created for the next row or the next test.
        QFile::remove(folder);
        nav->pop();
        ASSERT_TRUE(settled(closed));
    }
}

// The sheet in light and dark, first empty (inactive button) and then filled from an earlier
// sign-up: labels above their fields, fields of one width on one left edge, the note under the
// address at 40 % of the text colour, the button below the note.
TEST_F(SubscribeSheetTest, SubscribeSheetInLightAndDark)
{
    for (const bool dark : { false, true }) {
        // Held through both the empty and the filled round, and null in light mode.
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? darkMode() : nullptr;
        for (const bool filled : { false, true }) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (filled ? "filled" : "empty"));
            if (filled) {
                testsupport::await(WStorageUtils::putString("email", "ann@example.org"));
                testsupport::await(WStorageUtils::putString("name", "Ann Lee"));
            } else {
                // The rounds share one store: the filled light round leaves details behind that
                // would otherwise fill the empty dark one.
                testsupport::await(WStorageUtils::remove("email"));
                testsupport::await(WStorageUtils::remove("name"));
            }
            // The window at hand was built in an earlier round or in SetUp, perhaps in the other
            // mode, so each round gets its own.
            openHosted();
            SubscribeForUpdateSheet* opened = open();
            ASSERT_NE(opened, nullptr);
            QApplication::processEvents();
            const QString name
                = QString("after_subscribe_sheet%1.%2").arg(filled ? "_filled" : "", dark ? "dark" : "light");
            const QImage image = testsupport::writeSnapshot(host.get(), name);
            ASSERT_FALSE(image.isNull());

            // Rectangles are in the host's coordinates, which makes views with different parents
            // comparable and lets the same numbers pick pixels from the snapshot.
            const auto at = [&](QWidget* view) { return QRect(view->mapTo(host.get(), QPoint(0, 0)), view->size()); };
            const QRect nameLabel = at(opened->nameLabel());
            const QRect nameField = at(opened->nameField());
            const QRect emailLabel = at(opened->emailLabel());
            const QRect emailField = at(opened->emailField());
            const QRect note = at(opened->note());
            const QRect button = at(opened->sheet()->button());
            // QRect's bottom is the last row inside, top + height - 1. A label at top 10 with
            // height 20 ends at 29, so a field starting at 30 passes and one starting at 29
            // overlaps and fails.
            EXPECT_LT(nameLabel.bottom(), nameField.top());
            EXPECT_LT(nameField.bottom(), emailLabel.top());
            EXPECT_LT(emailLabel.bottom(), emailField.top());
            EXPECT_LT(emailField.bottom(), note.top());
            EXPECT_LT(note.bottom(), button.top());
            EXPECT_LE(button.bottom(), host->height());
            EXPECT_EQ(nameField.left(), emailField.left());
            EXPECT_EQ(nameField.width(), emailField.width());
            EXPECT_EQ(nameLabel.left(), nameField.left());
            EXPECT_EQ(note.left(), emailField.left());
            EXPECT_EQ(opened->nameLabel()->text(), "Name");
            EXPECT_EQ(opened->emailLabel()->text(), "Email address");
            EXPECT_EQ(opened->nameLabel()->options().style->fontWeight, myTextTheme().titleLargeHighlight().fontWeight);
            EXPECT_EQ(opened->nameLabel()->options().style->fontSize, myTextTheme().titleLargeHighlight().fontSize);
            EXPECT_EQ(opened->emailLabel()->options().style->fontSize, myTextTheme().titleLargeHighlight().fontSize);
            const WColor noteColor = opened->note()->options().style->color.value_or(WColor());
            // A style without a colour of its own falls back to the theme's text colour.
            const WColor textColor = myTextTheme().textMedium.color.value_or(myColorTheme().text);
            // 40 % of 255 is 102. The colour channels are compared apart from the alpha, since
            // only the opacity may differ from the text.
            EXPECT_EQ(noteColor.alpha(), 102);
            EXPECT_EQ(noteColor.toQColor().rgb(), textColor.toQColor().rgb());
            EXPECT_EQ(opened->note()->options().style->fontSize, myTextTheme().textMedium.fontSize);
            EXPECT_EQ(opened->nameField()->placeholderText(), "Enter your name");
            EXPECT_EQ(opened->emailField()->placeholderText(), "Enter your email address");
            EXPECT_EQ(opened->sheet()->buttonText(), filled ? "Update" : "Submit");
            EXPECT_EQ(opened->isValid(), filled);
            // The inactive button is filled with neutral3; the valid one is not.
            const QColor buttonPixel = image.pixelColor(button.center().x(), button.top() + 3);
            // A distance of up to 2 counts as the same colour and one above 8 as a different one;
            // anything from 3 to 8 fails in either state, so a near match can't pass for both.
            const int distance = testsupport::channelDistance(buttonPixel, myColorTheme().neutral3.toQColor());
            if (filled) {
                EXPECT_GT(distance, 8);
            } else {
                EXPECT_LE(distance, 2);
            }
            nav->pop();
            ASSERT_TRUE(settled(closed));
        }
    }
}
