/*
 * Drives the macOS update check from its request to the dialog and the answer given there. A test
 * sets the server's feed or scripts a reply, starts a check, then looks at the dialog, the request
 * log, the stored skipped build and the launched addresses. The task of a check stays open as long
 * as its dialog shows, so tests that expect a dialog watch the task, wait for the dialog and close
 * it before the task can settle; awaiting directly is for checks that show nothing.
 */
#include "update_fixture.h"

#include "shell/update/mac_update_apis.h"
#include "support/task_outcome.h"

namespace {

using testsupport::watch;

// For proving that something does not happen: there is no condition to wait for, so pending events
// get a few rounds in which to show up.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

// Which answers lead to a dialog, and which one.
TEST_F(UpdateCheckTest, OnlyAnUpdateWorthShowingOpensTheDialog)
{
    // An empty skipped value means the preference is absent, and an empty answer makes the server
    // send null data.
    struct Case {
        const char* name;
        std::optional<qint64> skipped;
        std::optional<Json> answer;
        // None: no dialog; else the buttons it shows.
        std::optional<QStringList> buttons;
    };
    const QStringList optional { "Later", "Skip this version", "Update" };
    const QStringList forced { "Update" };
    // Build 121 would be offered otherwise, so the text in place of a boolean is what keeps the
    // dialog away.
    Json textTrue = feed(121);
    textTrue["has_update"] = "true";
    // Unlike has_update, the build is accepted as text: "125" is compared as a number with the
    // skipped build, staying quiet at 125 and opening at 124.
    Json textBuild = feed(0);
    textBuild["latest_build"] = "125";
    // With 120 skipped, 120 stays quiet and 121 is offered, while a forced 121 shows even though
    // 130 is skipped. Force does not excuse the address, though: http and https pass, but a file
    // or custom scheme, or none, shows nothing.
    const std::vector<Case> cases {
        { "announced build already skipped", 120, feed(120), std::nullopt },
        { "a newer build than the skipped one", 120, feed(121), optional },
        { "forced below the skipped build", 130, feed(121, true), forced },
        { "has_update as text", std::nullopt, textTrue, std::nullopt },
        { "latest_build as text, skipped", 125, textBuild, std::nullopt },
        { "latest_build as text, newer", 124, textBuild, optional },
        { "a file: address", std::nullopt, feed(121, false, "file:///Applications/Ostrel.app"), std::nullopt },
        { "a custom scheme, forced", std::nullopt, feed(121, true, "ostrel-update://4.0"), std::nullopt },
        { "no address", std::nullopt, feed(121, false, ""), std::nullopt },
        { "plain http", std::nullopt, feed(121, false, "http://example.org/Ostrel.dmg"), optional },
        { "no update known (null data)", std::nullopt, std::nullopt, std::nullopt },
        { "data that is not a map", std::nullopt, Json::array({ 1, 2 }), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the process-wide marks, so that no case is held back by the one before.
        MacUpdateUtils::resetForTests();
        testsupport::await(WStorageUtils::remove(QStringLiteral("mac_update_skipped_build")));
        if (c.skipped)
            testsupport::await(WStorageUtils::putInt(QStringLiteral("mac_update_skipped_build"), *c.skipped));
        server.setUpdateFeed(c.answer);
        auto check = watch(MacUpdateUtils::checkAndPrompt(page));
        if (!c.buttons) {
            // With no dialog to answer, the task has to end by itself.
            ASSERT_TRUE(settled(check));
            EXPECT_EQ(dialog(), nullptr);
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
            EXPECT_EQ(buttonLabels(), *c.buttons);
            EXPECT_TRUE(MacUpdateUtils::showing());
            // The check counts as finished only once the dialog has been closed, here by the pop.
            EXPECT_FALSE(check->done);
            navigator->pop();
            ASSERT_TRUE(settled(check));
        }
        EXPECT_FALSE(MacUpdateUtils::checking());
        EXPECT_FALSE(MacUpdateUtils::showing());
    }
}

TEST_F(UpdateCheckTest, TheQueryNamesThisBuildAndAWholeBuildIsNeededToAsk)
{
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    ASSERT_EQ(checks(), 1);
    const testserver::LoggedRequest asked = server.last(QStringLiteral("/rest/zub_mac_update"), "GET");
    EXPECT_EQ(asked.queryValue("build"), "120");
    EXPECT_EQ(asked.queryValue("version"), "3.4.0");
    EXPECT_EQ(asked.queryValue("bundle_id"), "app.ostrel.test");
    EXPECT_EQ(asked.queryValue("platform"), "macos");
    EXPECT_EQ(asked.queryValue("channel"), "stable");
    EXPECT_FALSE(asked.queryValue("lang").isEmpty());
    // Both parameters carry a language and must agree.
    EXPECT_EQ(asked.queryValue("lang"), asked.queryValue("_l"));
    EXPECT_EQ(asked.queryValue("app"), AppConfig::appCode);

    // The build must be a whole number without sign or other characters; otherwise there is no
    // query, and so no request.
    for (const char* build : { "", "12a", "1.2", "-3" }) {
        SCOPED_TRACE(build);
        setBuild(QString::fromLatin1(build));
        EXPECT_EQ(MacUpdateApis::query(), std::nullopt);
        // This feed would open a dialog for a usable build, so the silence below comes from the
        // build and not from the answer.
        server.setUpdateFeed(feed(121));
        testsupport::await(MacUpdateUtils::checkAndPrompt(page));
        // Still the single request made at the start of the test.
        EXPECT_EQ(checks(), 1);
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(UpdateCheckTest, OneCheckPerProcessAndNoneBesideARunningOneOrAShownDialog)
{
    server.setUpdateFeed(feed(121));
    auto first = watch(MacUpdateUtils::checkOnLaunch(page));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
    // A check while the dialog shows asks nothing.
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    EXPECT_EQ(checks(), 1);
    navigator->pop();
    ASSERT_TRUE(settled(first));
    // The dialog is closed by now, yet a second launch check still sends nothing, and the count
    // stays at 1.
    testsupport::await(MacUpdateUtils::checkOnLaunch(page));
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(dialog(), nullptr);

    // While an answer is awaited, a second check starts nothing either.
    MacUpdateUtils::resetForTests();
    // A held request keeps the check between asking and answering, the only stretch in which
    // checking() can be seen without a dialog.
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_mac_update"), testserver::Scripted::hold());
    auto held = watch(MacUpdateUtils::checkAndPrompt(page));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(MacUpdateUtils::checking());
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    // One request from the launch check and the held one; the check beside it added none.
    EXPECT_EQ(checks(), 2);
    server.clearScripts();
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
    navigator->pop();
    ASSERT_TRUE(settled(held));
}

TEST_F(UpdateCheckTest, FailuresAndAPageGoneMeanwhileShowNothing)
{
    // A build worth showing, so that a missing dialog can only be due to the scripted failures.
    server.setUpdateFeed(feed(121));
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_mac_update"), testserver::Scripted::http(500));
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    EXPECT_EQ(dialog(), nullptr);
    server.clearScripts();
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_mac_update"), testserver::Scripted::notJson());
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(MacUpdateUtils::checking());

    // The page that asked is removed before the answer arrives.
    server.clearScripts();
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_mac_update"), testserver::Scripted::hold());
    // A child widget of its own, so that the asker can be deleted while the page and navigator
    // live on.
    auto* asking = new QWidget(page);
    auto check = watch(MacUpdateUtils::checkAndPrompt(asking));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // Deleted only after the server holds the request, so the answer surely arrives for a widget
    // that is gone.
    delete asking;
    server.releaseHeld();
    ASSERT_TRUE(settled(check));
    EXPECT_EQ(dialog(), nullptr);
    // Only the page's own route is left: no dialog was pushed without its asker.
    EXPECT_EQ(routeCount(), 1);
    // The marks must be cleared on this path too, or later checks would be refused.
    EXPECT_FALSE(MacUpdateUtils::checking());
    EXPECT_FALSE(MacUpdateUtils::showing());
}

TEST_F(UpdateCheckTest, TheOptionalDialogsAnswersAreReportedAndSkipStoresTheBuild)
{
    // The build is announced as text, while the reports and the stored value below expect the
    // number 125.
    Json announced = feed(0);
    announced["latest_build"] = "125";
    server.setUpdateFeed(announced);
    struct Case {
        int button; // 0 later, 1 skip, 2 update
        std::optional<Json> report;
        bool opened;
        std::optional<qint64> skipped;
    };
    const std::vector<Case> cases {
        { 0, std::nullopt, false, std::nullopt },
        { 1, Json { { "page", "mac_update" }, { "type", "skip_version" }, { "latest_build", 125 } }, false, 125 },
        { 2, Json { { "page", "mac_update" }, { "type", "optional_download" }, { "latest_build", 125 } }, true,
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Log and launches start empty, so the counts below belong to this case alone.
        server.clearLog();
        launcher->launches.clear();
        testsupport::await(WStorageUtils::remove(QStringLiteral("mac_update_skipped_build")));
        auto check = watch(MacUpdateUtils::checkAndPrompt(page));
        ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
        // Neither the barrier nor Escape closes it.
        tapBarrier();
        QTest::keyClick(dialog(), Qt::Key_Escape);
        ASSERT_NE(dialog(), nullptr);
        // Index 0, 1 or 2 follows the button order Later, Skip this version, Update.
        dialog()->buttons().at(c.button)->click();
        ASSERT_TRUE(settled(check));
        EXPECT_EQ(dialog(), nullptr);
        if (c.report) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return tracked().size() == 1; }));
            EXPECT_EQ(tracked().first(), *c.report);
        } else {
            // Later sends no report, so a stray one is given time to arrive before the list is
            // checked.
            drain();
            EXPECT_TRUE(tracked().isEmpty());
        }
        ASSERT_EQ(launcher->launches.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(launcher->launches.front().first, QUrl("https://example.org/Ostrel-4.0.dmg"));
        }
        // Skip stores 125; Later and Update leave the preference absent, so the same build can be
        // offered again.
        EXPECT_EQ(WStorageUtils::getInt(QStringLiteral("mac_update_skipped_build")), c.skipped);
    }
    // The skipped build is not offered again.
    testsupport::await(MacUpdateUtils::skipVersion(125));
    testsupport::await(MacUpdateUtils::checkAndPrompt(page));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(UpdateCheckTest, TheForcedDialogStaysAfterUpdateAndOpensTheDownloadEachTime)
{
    // Above the announced 121 on purpose: a forced update ignores the skipped build, and the last
    // check shows that it leaves the value at 130.
    testsupport::await(WStorageUtils::putInt(QStringLiteral("mac_update_skipped_build"), 130));
    server.setUpdateFeed(feed(121, true));
    auto check = watch(MacUpdateUtils::checkAndPrompt(page));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog() != nullptr; }));
    QAbstractButton* update = dialog()->buttons().constLast();
    // Two clicks on the same open dialog give two launches but a single report.
    update->click();
    update->click();
    drain();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(check->done);
    EXPECT_EQ(launcher->launches.size(), 2u);
    // Reported once per process: the kit sends each distinct payload once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tracked().size() == 1; }));
    EXPECT_EQ(
        tracked().first(), (Json { { "page", "mac_update" }, { "type", "force_download" }, { "latest_build", 121 } }));
    tapBarrier();
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(WStorageUtils::getInt(QStringLiteral("mac_update_skipped_build")), 130);
}

TEST_F(UpdateCheckTest, TheDescriptionIsTheVersionTheTrimmedNotesAndTheHintOneBlankLineApart)
{
    struct Case {
        std::optional<QString> notes;
        QStringList lines;
    };
    const QString version = "Version 4.0.0 is available.";
    const QString hint = "Download the new version and install it to update.";
    // Notes of nothing but whitespace count as none, so no empty paragraph appears. Otherwise only
    // the outer whitespace goes: the third case loses its leading and trailing blanks and keeps
    // the line break between its two sentences.
    const std::vector<Case> cases {
        { std::nullopt, { version, hint } },
        { QString(" \n\t "), { version, hint } },
        { QString("\n  Faster sync.\nFewer crashes.  \n"), { version, "Faster sync.\nFewer crashes.", hint } },
    };
    for (const Case& c : cases) {
        MacUpdateInfo info;
        info.latest_version = "4.0.0";
        info.release_notes = c.notes;
        EXPECT_EQ(MacUpdateUtils::buildDescription(info), c.lines.join("\n\n"))
            << c.notes.value_or("none").toStdString();
    }
}
