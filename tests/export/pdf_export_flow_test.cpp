// The PDF export flows: the file handed to the share sheet, its deletion five seconds later on the
// kit's clock, the failure toasts, and the window closing while the renderer runs.
#include "pdf_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_keys.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "support/manual_clock.h"
#include "support/offscreen.h"
#include "support/task_outcome.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>

using namespace pdftest;

namespace {

// The tests start an export through MdToPdfUtils, keep its pending outcome and steer it from
// outside. A fake share sheet records the requests and stays open until it is released, and a
// manual clock moves the deletion delay, the renderer's time-out and the spare child's idle time.
// The renderer is a real child process, so its progress is awaited with waitUntil, while delays
// pass only through advance(). The tests then look at the work folders, the toast and the process
// ids. Renderer, loading overlay and platform services are shared by the whole process, so SetUp
// and TearDown bring them to a known state.
class PdfExportFlowTest : public PdfTest {
protected:
    void SetUp() override
    {
        PdfTest::SetUp();
        AppTheme::instance().init(false);
        // Has to exist before an export starts, so that the export's delays are counted on this
        // clock and not in real time.
        clock = std::make_unique<testsupport::ManualClock>();
        window = new QWidget;
        navigator = new QWidget(window);
        WKeys::instance().navigatorKey.mount(navigator);
        // The overlay wraps the window and owns it from here on, and with it the navigator.
        overlay = WLoadingUtils::init()(window);
        testsupport::showOffscreen(overlay, QSize(900, 700));
        share = std::make_shared<WFakeShareSheet>();
        // Held from the start, so that a test can look at the file while the sheet is open; a test
        // that needs no pause sets this to false.
        share->hold = true;
        WPlatformServices::setShareSheet(share);
        WShareUtils::instance().resetForTesting();
    }

    void TearDown() override
    {
        // The request on show lives in a singleton, so a toast left by this test would otherwise
        // be seen by the next one.
        WLoadingUtils::dismiss();
        WPlatformServices::reset();
        WShareUtils::instance().resetForTesting();
        // Takes the window and the navigator along. The test that closes the window has already
        // deleted the overlay and set it to null, which makes this delete do nothing.
        delete overlay;
        overlay = nullptr;
        clock.reset();
        AppTheme::resetForTest();
        PdfTest::TearDown();
    }

    // The toast on show; empty when none is.
    static std::string toast()
    {
        // A request of another kind counts as no toast, so a wait for a non-empty text passes over
        // it.
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        if (!shown || shown->kind != WOverlayRequest::Kind::toast)
            return {};
        return shown->text.value_or(QString()).toStdString();
    }

    std::unique_ptr<testsupport::ManualClock> clock;
    // Owned by the overlay once SetUp has run; never deleted on its own.
    QWidget* window = nullptr;
    QWidget* navigator = nullptr;
    QWidget* overlay = nullptr;
    // Shared with the platform services: the export talks to the same object whose requests, hold
    // and failures the test uses.
    std::shared_ptr<WFakeShareSheet> share;
};

} // namespace

TEST_F(PdfExportFlowTest, TheSharedFileIsThereWhileSharedAndGoneFiveSecondsAfter)
{
    auto flow = testsupport::watch(MdToPdfUtils::instance().convertAndShare(QStringLiteral("# Plan\n\nThe plan."),
        std::nullopt, QStringLiteral("Q1/plan: draft.pdf"), QStringLiteral("Plan"), true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return share->requests.size() == 1; }));
    const WShareRequest request = share->requests.front();
    ASSERT_EQ(request.files.size(), 1);
    const QString file = request.files.first();
    // "/" and ":" cannot stand in a file name.
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Q1_plan_ draft.pdf"));
    // The subject keeps the name as it was given; only the file name has its characters replaced.
    EXPECT_EQ(request.subject, QStringLiteral("Q1/plan: draft.pdf"));
    // The file lies exactly one level below the work root, as root/folder/file, and that folder is
    // the one leftFolders() lists.
    EXPECT_EQ(QFileInfo(file).dir().dirName(), leftFolders().value(0));
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).path(), PdfWorkFolder::root());
    QFile shared(file);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shared.readAll().startsWith("%PDF-"));
    shared.close();

    // While the sheet is open and until five seconds after it closed, the file stays.
    clock->advance(std::chrono::milliseconds(60000));
    EXPECT_TRUE(QFileInfo::exists(file));
    share->release();
    // The condition never holds, so this just runs the event loop for 50 ms. The flow needs that
    // to resume after the release and start its delay; if the clock moved first, the 4999 ms would
    // not count towards it.
    testsupport::waitUntil([] { return false; }, 50);
    clock->advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(flow->done);
    // 4999 + 1 = 5000 ms, the whole delay.
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(leftFolders().isEmpty());
    EXPECT_EQ(toast(), "");
}

// Each export has a folder of its own: the first one's deletion leaves a second of the same name.
TEST_F(PdfExportFlowTest, TwoExportsOfOneNameKeepTheirOwnFiles)
{
    // The first sheet closes at once, so its file's delay starts at 0 on the manual clock and is
    // due at 5000.
    share->hold = false;
    auto first = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        QStringLiteral("First"), std::nullopt, QStringLiteral("Notes.pdf"), std::nullopt, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return share->requests.size() == 1; }));
    clock->advance(std::chrono::milliseconds(2000));
    // Set only after the first request has gone through, so it holds the second sheet alone.
    share->hold = true;
    auto second = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        QStringLiteral("Second"), std::nullopt, QStringLiteral("Notes.pdf"), std::nullopt, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return share->requests.size() == 2; }));
    const QString firstFile = share->requests.at(0).files.value(0);
    const QString secondFile = share->requests.at(1).files.value(0);
    EXPECT_EQ(QFileInfo(secondFile).fileName(), QFileInfo(firstFile).fileName());
    EXPECT_NE(QFileInfo(secondFile).path(), QFileInfo(firstFile).path());

    // 2000 + 3000 = 5000: the first file is due. The second sheet is still open, so the delay for
    // its file has not begun.
    clock->advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_FALSE(QFileInfo::exists(firstFile));
    EXPECT_TRUE(QFileInfo::exists(secondFile));
    share->release();
    testsupport::waitUntil([] { return false; }, 50);
    // Counted from the release of the second sheet, so the whole delay has to pass again.
    clock->advance(std::chrono::milliseconds(MdToPdfUtils::kDeleteAfterMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_TRUE(leftFolders().isEmpty());
}

TEST_F(PdfExportFlowTest, PlainTextGroupsAreSharedAsTheirOwnPages)
{
    share->hold = false;
    auto flow = testsupport::watch(MdToPdfUtils::instance().convertPlainTextAndShare(
        { { QStringLiteral("*1. Question*"), QStringLiteral("a) One") }, { QStringLiteral("*Answer Key:*") } },
        std::nullopt, QStringLiteral("Quiz.PDF"), std::nullopt, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return share->requests.size() == 1; }));
    const QString file = share->requests.front().files.value(0);
    // An upper-case extension is recognised and written in lower case, not followed by a second
    // one.
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Quiz.pdf"));
    QFile shared(file);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    const PdfReadBack back = PdfReadBack::read(shared.readAll(), folder(), QStringLiteral("quiz"));
    EXPECT_EQ(back.pages, 2);
    // Pages count from 1, and the asterisks around the text are not printed.
    EXPECT_EQ(back.wordsOn(2), QStringList({ "Answer", "Key:" }));
    clock->advance(std::chrono::milliseconds(MdToPdfUtils::kDeleteAfterMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->done; }));
    EXPECT_TRUE(leftFolders().isEmpty());
}

TEST_F(PdfExportFlowTest, AFailureIsOneToastAndTheFolderStillGoes)
{
    // The renderer cannot run: the export's own message.
    PdfRenderer::Settings broken = PdfRenderer::instance().settings();
    // Only the interpreter's path changes, to one inside the test's folder where none is, so the
    // child cannot start.
    broken.python = QDir(folder()).filePath(QStringLiteral("no-python"));
    PdfRenderer::instance().setSettings(broken);
    auto failed = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        QStringLiteral("Text"), std::nullopt, QStringLiteral("Note.pdf"), std::nullopt, true));
    ASSERT_TRUE(testsupport::waitUntil([] { return !toast().empty(); }));
    EXPECT_EQ(toast(), "Sorry! Unable to export the document to pdf");
    EXPECT_TRUE(share->requests.empty());
    // The folder is made before the rendering and outlives its failure: it goes after the same
    // delay as a shared file's.
    EXPECT_EQ(leftFolders().size(), 1);
    clock->advance(std::chrono::milliseconds(MdToPdfUtils::kDeleteAfterMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed->done; }));
    EXPECT_TRUE(leftFolders().isEmpty());

    // The share sheet fails: anything but the export's own failure reads "try again later".
    WLoadingUtils::dismiss();
    PdfRenderer::instance().setSettings(PdfRenderer::defaultSettings());
    // The queued failure ends the share call although the sheet is still set to hold, so no
    // release() is needed. The request is recorded all the same.
    share->failures.push_back(WPlatformError(QStringLiteral("error"), QStringLiteral("the sheet broke")));
    auto unshared = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        QStringLiteral("Text"), std::nullopt, QStringLiteral("Note.pdf"), std::nullopt, true));
    ASSERT_TRUE(testsupport::waitUntil([] { return !toast().empty(); }));
    EXPECT_EQ(toast(), "Sorry! Unable to export the document to pdf. Please try again later.");
    ASSERT_EQ(share->requests.size(), 1);
    const QString file = share->requests.front().files.value(0);
    EXPECT_TRUE(QFileInfo::exists(file));
    clock->advance(std::chrono::milliseconds(MdToPdfUtils::kDeleteAfterMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unshared->done; }));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(leftFolders().isEmpty());
}

TEST_F(PdfExportFlowTest, ClosingTheWindowMidRenderLeavesNoChildAndNoFolder)
{
    auto flow = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        readPdfFixture(QStringLiteral("note.md")), std::nullopt, QStringLiteral("Note.pdf"), std::nullopt, true));
    QList<qint64> children;
    // The window must close while a child is at work, so the test first waits for its process id
    // and keeps it for the check at the end.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        children = PdfRenderer::instance().runningProcessIds();
        return !children.isEmpty();
    }));
    ASSERT_EQ(children.size(), 1);
    EXPECT_FALSE(leftFolders().isEmpty());

    // The app's window (the overlay wraps the root view) goes.
    ASSERT_EQ(navigator->window(), overlay);
    delete overlay;
    overlay = nullptr;
    window = nullptr;
    // The clock is not advanced here: with the window gone the flow ends and removes its folder
    // without the five-second delay.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->done; }));
    EXPECT_TRUE(PdfRenderer::instance().runningProcessIds().isEmpty());
    errno = 0;
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means that it is gone
    // and has been reaped, since a zombie would still be found. errno is cleared first so that an
    // older value cannot pass for the answer.
    EXPECT_EQ(::kill(pid_t(children.first()), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the renderer was left running";
    EXPECT_TRUE(leftFolders().isEmpty());
    EXPECT_TRUE(share->requests.empty());
    EXPECT_EQ(toast(), "");
}

TEST_F(PdfExportFlowTest, ARendererPastItsTimeIsStoppedAndTheExportSaysSo)
{
    PdfRenderer::Settings settings = PdfRenderer::instance().settings();
    settings.timeoutMs = 3000;
    PdfRenderer::instance().setSettings(settings);
    auto flow = testsupport::watch(MdToPdfUtils::instance().convertAndShare(
        readPdfFixture(QStringLiteral("note.md")), std::nullopt, QStringLiteral("Note.pdf"), std::nullopt, true));
    QList<qint64> children;
    // The child has to be running before the clock moves, or there would be no rendering to time
    // out.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        children = PdfRenderer::instance().runningProcessIds();
        return !children.isEmpty();
    }));
    // The time-out runs on the kit's clock: the child is stopped when the clock says so.
    clock->advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(testsupport::waitUntil([] { return !toast().empty(); }));
    EXPECT_EQ(toast(), "Sorry! Unable to export the document to pdf");
    EXPECT_TRUE(PdfRenderer::instance().runningProcessIds().isEmpty());
    errno = 0;
    EXPECT_EQ(::kill(pid_t(children.first()), 0), -1);
    EXPECT_TRUE(share->requests.empty());
    // The deletion delay starts after the failure, so the 3000 ms already passed do not count
    // towards it.
    clock->advance(std::chrono::milliseconds(MdToPdfUtils::kDeleteAfterMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->done; }));
    EXPECT_TRUE(leftFolders().isEmpty());
}

// After a rendering a spare child loads the renderer for the next export; unused, it goes after
// a while on the kit's clock.
TEST_F(PdfExportFlowTest, ASpareChildTakesTheNextExportAndGoesWhenIdle)
{
    PdfRenderer& renderer = PdfRenderer::instance();
    // Handing the renderer its own settings again changes no value; it gives the test a start
    // without a spare child, which the next line checks.
    renderer.setSettings(renderer.settings());
    EXPECT_FALSE(renderer.spareProcessId());
    testsupport::await(MdToPdfUtils::instance().convert(QStringLiteral("One"), std::nullopt, std::nullopt, false));
    const std::optional<qint64> spare = renderer.spareProcessId();
    ASSERT_TRUE(spare);

    auto next = testsupport::watch(
        MdToPdfUtils::instance().convert(QStringLiteral("Two"), std::nullopt, std::nullopt, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !renderer.runningProcessIds().isEmpty() || next->done; }));
    // The running child has the spare's process id, so the second export used the waiting process
    // and started none.
    EXPECT_EQ(renderer.runningProcessIds(), QList<qint64>({ *spare }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return next->done; }));
    ASSERT_TRUE(next->value.has_value());
    EXPECT_TRUE(next->value->startsWith("%PDF-"));
    // The spare is used up by one export, and another child with a new id takes its place.
    const std::optional<qint64> following = renderer.spareProcessId();
    ASSERT_TRUE(following);
    EXPECT_NE(*following, *spare);

    // One millisecond short of the idle time the spare is still there; the next advance completes
    // it.
    clock->advance(std::chrono::milliseconds(renderer.settings().spareIdleMs - 1));
    EXPECT_EQ(renderer.spareProcessId(), following);
    clock->advance(std::chrono::milliseconds(1));
    // An object given to deleteLater() is freed only when its event is delivered. Delivering these
    // events here finishes the clean-up before the process is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(renderer.spareProcessId());
    errno = 0;
    EXPECT_EQ(::kill(pid_t(*following), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}
