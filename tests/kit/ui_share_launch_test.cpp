/*
 * Drives the share, launch and support-link helpers against fake platform services, so that a test
 * can read back what would have reached the share sheet, the URL launcher or the mail composer.
 * The fixture installs new fakes, puts the UI clock under manual control and shows an overlay host
 * before a test starts. A test then starts a call with watch or await, moves the clock or releases
 * a held sheet, and checks the fakes' records, the clipboard and the current overlay request.
 * Singletons carry state from one test to the next, so they are reset on both sides.
 */
#include "kit/app_config.h"
#include "kit/ui/w_app_utils.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "platform/fake/w_fake_platform.h"
#include "stand_in_server.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::watch;

namespace {

// Keeps its own pointers to the fakes it registers, so a test scripts answers and reads requests
// on the very objects the helpers call.
class ShareLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittest::useShippedEnglish();
        WUiClock::instance().setManual(true);
        // The share helper is one instance for the whole process: a share still under guard from
        // an earlier test would absorb the first one here.
        WShareUtils::instance().resetForTesting();
        sheet = std::make_shared<WFakeShareSheet>();
        launcher = std::make_shared<WFakeUrlLauncher>();
        composer = std::make_shared<WFakeMailComposer>();
        WPlatformServices::setShareSheet(sheet);
        WPlatformServices::setUrlLauncher(launcher);
        WPlatformServices::setMailComposer(composer);
        // Nothing else owns the host, so TearDown has to delete it.
        root = new WLoadingOverlayHost(new QWidget);
        root->resize(1000, 500);
        root->show();
    }
    void TearDown() override
    {
        // Dismissed while the host still exists, before the widget tree goes.
        WLoadingUtils::dismiss();
        delete root;
        WPlatformServices::reset();
        WShareUtils::instance().resetForTesting();
        WUiClock::instance().setManual(false);
        // Runs last, so that events posted by the steps above are handled before the next test
        // begins.
        kittest::drainEvents();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the theme covers the
    // whole life of the widgets.
    testsupport::ThemeInForce theme;
    std::shared_ptr<WFakeShareSheet> sheet;
    std::shared_ptr<WFakeUrlLauncher> launcher;
    std::shared_ptr<WFakeMailComposer> composer;
    QWidget* root = nullptr;
};

} // namespace

TEST_F(ShareLaunchTest, ASecondShareWithinTheGuardIsAbsorbedAndTheGuardLastsTwoSeconds)
{
    // The fake leaves shares unanswered while this is set, so the first is still open when the
    // second is tried.
    sheet->hold = true;
    auto first = watch(WShareUtils::instance().shareText("one"));
    ASSERT_EQ(sheet->requests.size(), 1u);
    // Once the sheet is up no spinner stays behind it.
    EXPECT_FALSE(WLoadingUtils::isShowing());

    WUiClock::instance().advance(100);
    auto second = watch(WShareUtils::instance().shareText("two"));
    kittest::drainEvents();
    ASSERT_TRUE(second->done);
    // Two optionals are nested here: the outer one says the task returned, the inner empty one
    // that nothing was shared.
    EXPECT_EQ(*second->value, std::nullopt);
    EXPECT_EQ(sheet->requests.size(), 1u);

    // 100 + 2400 puts the clock 2500 ms after the first share, past the guard. The first sheet is
    // still unanswered, so it is elapsed time and not the sheet's closing that lets the third
    // share through.
    WUiClock::instance().advance(2400);
    auto third = watch(WShareUtils::instance().shareText("three"));
    EXPECT_EQ(sheet->requests.size(), 2u);
    EXPECT_EQ(sheet->requests.back().text, "three");

    // Held shares are answered in the order they were opened: this result goes to the first share
    // and the next one to the third, since the second never reached the sheet.
    sheet->release({ WShareStatus::dismissed, {}, {} });
    sheet->release({ WShareStatus::success, "copy", {} });
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && third->done; }));
    EXPECT_EQ((*first->value)->status, WShareStatus::dismissed);
    EXPECT_EQ((*third->value)->raw, "copy");
    EXPECT_FALSE(WShareUtils::instance().isSharing());
}

// A file share says where a saved copy went, or that it could not be saved; other answers end quietly.
TEST_F(ShareLaunchTest, ASavedFileEndsWithWhereItWentAndAFailedSaveSaysSo)
{
    // An empty kind means that no overlay is expected. The last two cases have the same dismissed
    // status, so only the raw answer "save_failed" tells a failed save from a user closing the
    // sheet.
    const struct {
        const char* name;
        WShareResult answer;
        std::optional<WOverlayRequest::Kind> kind;
        QString text;
    } cases[] = {
        { "saved", { WShareStatus::success, "save", "/home/ann/Documents/Plan.pdf" }, WOverlayRequest::Kind::success,
            "Saved to /home/ann/Documents/Plan.pdf" },
        { "not saved", { WShareStatus::dismissed, "save_failed", {} }, WOverlayRequest::Kind::error,
            "The file couldn't be saved there." },
        { "dismissed", { WShareStatus::dismissed, {}, {} }, std::nullopt, {} },
    };
    // Holding the sheet leaves a moment between its opening and its answer in which to see that
    // the spinner has gone. The clock does not move between cases, yet each share arrives: an
    // answered share does not block the next.
    sheet->hold = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the case before; otherwise the dismissed case, which expects none,
        // could still see the error.
        WLoadingUtils::dismiss();
        auto shared = watch(WShareUtils::instance().shareFile("/tmp/Plan.pdf", QString("Plan")));
        ASSERT_EQ(sheet->pending.size(), 1u);
        EXPECT_FALSE(WLoadingUtils::isShowing());
        sheet->release(c.answer);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shared->done; }));
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        // Comparing optionals covers both outcomes in one check: the right kind is shown, or
        // nothing is.
        EXPECT_EQ(shown ? std::optional(shown->kind) : std::nullopt, c.kind);
        if (c.kind) {
            EXPECT_EQ(shown->text.value_or(QString()), c.text);
        }
    }
}

TEST_F(ShareLaunchTest, AnchorRefusalIsTriedOnceMoreOtherFailuresPassOn)
{
    // Queued failures are used up one per request, so the first attempt is refused and the second
    // gets a normal answer.
    sheet->failures.push_back(WPlatformError("error", "bad sharePositionOrigin"));
    auto shared = watch(WShareUtils::instance().shareFile("/tmp/a.pdf", QString("Notes")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shared->done; }));
    ASSERT_FALSE(shared->failure);
    // The refused attempt is recorded too, so one refusal and one retry make two requests. The
    // checks below read the retry, which must carry the same file and subject.
    EXPECT_EQ(sheet->requests.size(), 2u);
    EXPECT_EQ(sheet->requests.back().files, QStringList { "/tmp/a.pdf" });
    EXPECT_EQ(sheet->requests.back().subject, "Notes");
    EXPECT_EQ(sheet->requests.back().labels.title, "Share");

    // The code is "error" in both failures. Only the message differs, and without a mention of
    // sharePositionOrigin the error goes to the caller.
    sheet->failures.push_back(WPlatformError("error", "no sheet"));
    auto failed = watch(WShareUtils::instance().shareFiles({ "/tmp/b.pdf" }, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed->done; }));
    EXPECT_TRUE(failed->failure);
    // A failed share must also clear the sharing state, not only a completed one.
    EXPECT_FALSE(WShareUtils::instance().isSharing());
}

TEST_F(ShareLaunchTest, ShareAnchorOnTabletsSpansTheLowerMiddle)
{
    // For 1000 by 500 the anchor runs from 30% to 70% of the width (300 to 700) and from 60% of
    // the height to the bottom (300 to 500). Both corner points belong to a QRect built this way.
    EXPECT_EQ(WShareUtils::shareAnchor(QSize(1000, 500), true), QRect(QPoint(300, 300), QPoint(700, 500)));
    EXPECT_EQ(WShareUtils::shareAnchor(QSize(1000, 500), false), QRect(QPoint(0, 0), QPoint(1, 1)));
    EXPECT_TRUE(WShareUtils::temporaryNameFor("https://x.org/a/Audio.MP3?sig=1.2").startsWith("File_"));
    // The extension comes from the path in lower case. The query is ignored, or the dot in
    // "sig=1.2" would yield "2" as the extension.
    EXPECT_TRUE(WShareUtils::temporaryNameFor("https://x.org/a/Audio.MP3?sig=1.2").endsWith(".mp3"));
    // With a subject the file is named after it: a saved copy reads as what it shows.
    EXPECT_EQ(WShareUtils::temporaryNameFor("https://x.org/v/File_123.mp4?sig=1", "Cell tour"), "Cell tour.mp4");
    // The index counts from zero, so 1 marks the second file and gives "(2)".
    EXPECT_EQ(WShareUtils::temporaryNameFor("https://x.org/v/a.mp4", "Cell tour", 1), "Cell tour (2).mp4");
    // The colon and the slash each become an underscore, as a slash left in would split the name
    // into a folder and a file.
    EXPECT_EQ(WShareUtils::temporaryNameFor("https://x.org/v/a.mp4", "Plan: A/B"), "Plan_ A_B.mp4");
    // A subject of blanks counts as none, so the name falls back to the generated form.
    EXPECT_TRUE(WShareUtils::temporaryNameFor("https://x.org/v/a.mp4", "  ").startsWith("File_"));
}

TEST_F(ShareLaunchTest, NetworkItemsAreDownloadedSharedAndDeletedFailuresSkipped)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    server.putObject("docs/report.pdf", "PDF BYTES");
    QTemporaryDir folder;
    const QString local = folder.filePath("local.txt");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. Its content does not matter here.
    QFile(local).open(QIODevice::WriteOnly);
    const QString good = server.baseUrl() + "/files/docs/report.pdf";
    // Nothing is stored under this path, so its download fails and the item is skipped.
    const QString bad = server.baseUrl() + "/files/missing.pdf";

    // The downloaded copy is deleted after the answer, so the sheet is held while the copy is
    // read.
    sheet->hold = true;
    auto shared = watch(WShareUtils::instance().shareFilesMayContainsNetworkFile({ local, bad, good }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->requests.empty(); }));
    const QStringList files = sheet->requests.front().files;
    // Three items go in and two come out. The failed one leaves no gap, the order is kept and the
    // local path is passed on as it was.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0), local);
    const QString downloaded = files.at(1);
    EXPECT_EQ(QFileInfo(downloaded).fileName(), WShareUtils::temporaryNameFor(good));
    QFile copy(downloaded);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "PDF BYTES");

    sheet->release();
    // The copy outlives the sheet's answer by 400 ms: at 399 it is still there, and one more
    // millisecond removes it. The caller's own local file is never part of this cleanup.
    WUiClock::instance().advance(399);
    EXPECT_TRUE(QFile::exists(downloaded));
    WUiClock::instance().advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shared->done; }));
    EXPECT_FALSE(QFile::exists(downloaded));
    EXPECT_TRUE(QFile::exists(local));

    // Named after the subject, each in a folder of its own that goes with the share.
    sheet->hold = true;
    auto titled = watch(WShareUtils::instance().shareFilesMayContainsNetworkFile({ good }, false, QString("Report")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->requests.size() == 2; }));
    const QString named = sheet->requests.back().files.value(0);
    EXPECT_EQ(QFileInfo(named).fileName(), "Report.pdf");
    // Separate folders let two shares use the same readable name without one overwriting the
    // other.
    EXPECT_NE(QFileInfo(named).absolutePath(), QFileInfo(downloaded).absolutePath());
    sheet->release();
    WUiClock::instance().advance(400);
    ASSERT_TRUE(testsupport::waitUntil([&] { return titled->done; }));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(named).absolutePath()));

    // When the only item fails there is nothing left to show, so the task ends in an error instead
    // of an empty sheet, and the spinner is taken down.
    auto nothing = watch(WShareUtils::instance().shareFilesMayContainsNetworkFile({ bad }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nothing->done; }));
    EXPECT_EQ(kittest::messageOf(nothing->failure), "Nothing to share");
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(ShareLaunchTest, ShareUrlCopiesOnlyWhatParses)
{
    // A known text on the clipboard makes it visible that a rejected address leaves it alone.
    QApplication::clipboard()->setText("before");
    EXPECT_FALSE(testsupport::await(WShareUtils::instance().shareUrl("http://exa mple.org/%zz")));
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_TRUE(testsupport::await(WShareUtils::instance().shareUrl("https://example.org/a?b=1")));
    EXPECT_EQ(QApplication::clipboard()->text(), "https://example.org/a?b=1");
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->text, "Content copied to clipboard");
}

TEST_F(ShareLaunchTest, LaunchEmailBuildsTheMailtoAddress)
{
    // The address already starts with "mailto:", and the result must not carry the scheme twice.
    EXPECT_TRUE(testsupport::await(WLaunchUtils::launchEmail("mailto:help@example.org", QString("x y"), QString())));
    ASSERT_EQ(launcher->launches.size(), 1u);
    EXPECT_EQ(launcher->launches[0].first.toString(QUrl::FullyEncoded), "mailto:help@example.org?body=x%20y");
    EXPECT_EQ(launcher->launches[0].first.scheme(), "mailto");

    // Inside a query "&" would end the body and "=" could be read as a separator, so "B&=+" has to
    // become "B%26%3D%2B". The subject comes before the body whatever the argument order.
    EXPECT_EQ(WLaunchUtils::mailtoUrl("a@b.c", QString("B&=+"), QString("Hi there")).toString(QUrl::FullyEncoded),
        "mailto:a@b.c?subject=Hi%20there&body=B%26%3D%2B");
}

TEST_F(ShareLaunchTest, HtmlMailFallsBackToPlainMailto)
{
    EXPECT_TRUE(testsupport::await(WLaunchUtils::launchEmailWithHtml("plain body", QString(), "Subject")));
    EXPECT_TRUE(composer->mails.empty());
    EXPECT_EQ(
        launcher->launches.back().first.toString(QUrl::FullyEncoded), "mailto:?subject=Subject&body=plain%20body");

    // A refusing composer still records the mail, so the test sees the rich body offered first and
    // then a second launch from the plain fallback.
    composer->accepts = false;
    EXPECT_TRUE(testsupport::await(WLaunchUtils::launchEmailWithHtml("plain", QString("<p>rich</p>"), "S")));
    ASSERT_EQ(composer->mails.size(), 1u);
    EXPECT_TRUE(composer->mails[0].isHtml);
    EXPECT_EQ(composer->mails[0].body, "<p>rich</p>");
    EXPECT_EQ(launcher->launches.size(), 2u);

    // Once the composer accepts there is no fallback, so the launch count stays at two.
    composer->accepts = true;
    EXPECT_TRUE(testsupport::await(WLaunchUtils::launchEmailWithHtml("plain", QString("<p>rich</p>"), "S")));
    EXPECT_EQ(launcher->launches.size(), 2u);
}

TEST_F(ShareLaunchTest, LaunchUrlFailsWhenNothingOpensIt)
{
    // The launcher records the request but reports that nothing opened it, which launchUrl turns
    // into an error.
    launcher->answer = false;
    std::exception_ptr error = kittest::awaitFailure(WLaunchUtils::launchUrl("https://example.org"));
    EXPECT_EQ(kittest::messageOf(error), "Cannot open the link.");
    EXPECT_EQ(launcher->launches.back().second, WLaunchMode::externalApplication);

    // Answers set per mode win over the general false above. The non-browser mode is tried first
    // and declines, then the plain external mode succeeds.
    launcher->answers[int(WLaunchMode::externalNonBrowserApplication)] = false;
    launcher->answers[int(WLaunchMode::externalApplication)] = true;
    EXPECT_TRUE(testsupport::await(WLaunchUtils::tryLaunchExternalApplication("zoommtg://x")));
    // An exception is not treated like a refusal: the plain external mode would still answer true,
    // but the call ends with false and does not throw.
    launcher->failModes[int(WLaunchMode::externalNonBrowserApplication)] = "boom";
    EXPECT_FALSE(testsupport::await(WLaunchUtils::tryLaunchExternalApplication("zoommtg://x")));
}

TEST_F(ShareLaunchTest, SupportMailWithoutComposerCopiesTheAddress)
{
    AppConfig::Identity identity;
    identity.supportEmail = "support@example.org";
    identity.privacyPolicyUrl = "https://example.org/privacy";
    // The identity is global, so it is put back at the end of the test.
    AppConfig::setIdentity(identity);
    composer->accepts = false;
    testsupport::await(WAppUtils::instance().tapLink(WAppLink::email));
    EXPECT_EQ(QApplication::clipboard()->text(), "support@example.org");
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->text, "Email address copied to clipboard");

    // await rethrows what a task throws, so getting past the next line shows that tapLink keeps a
    // refused launch to itself.
    launcher->answer = false;
    testsupport::await(WAppUtils::instance().tapLink(WAppLink::policy));
    EXPECT_EQ(launcher->launches.back().first, QUrl("https://example.org/privacy"));
    AppConfig::setIdentity({});
}
