#include "kit/ui/w_alert_views.h"
#include "kit/net/w_file_download.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_review_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_http_failure.h"
#include "platform/fake/w_fake_platform.h"
#include "stand_in_server.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::watch;

namespace {

// Rethrows the failure to read it, since an exception_ptr cannot be inspected directly. An
// exception of another type becomes the "none" marker, so a check on the type fails as a plain
// expectation instead of the exception escaping the test. The pointer must hold an exception:
// rethrowing a null one is undefined.
WException exceptionOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const WException& exception) {
        return exception;
    } catch (...) { }
    return WException("none", "not a WException");
}

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare literal English texts such as "Permission required", so the language
        // has to be set before any message is made.
        kittest::useShippedEnglish();
        WNavigator::setAnimationsEnabled(false);
        WUiClock::instance().setManual(true);
        // The fixture and the platform services hold the same object, so a test can still change
        // the fake's answers after it is installed.
        picker = std::make_shared<WFakeMediaPicker>();
        settings = std::make_shared<WFakeAppSettings>();
        WPlatformServices::setMediaPicker(picker);
        WPlatformServices::setAppSettings(settings);
    }
    void TearDown() override
    {
        // The overlay is closed while its host still exists. Root is that host when
        // mountNavigator() ran, and null otherwise, where the delete does nothing.
        WLoadingUtils::dismiss();
        delete root;
        // The root navigator is a static pointer into the tree just deleted, so it is cleared
        // before another test can reach it.
        WNavigator::setRootNavigator(nullptr);
        WPlatformServices::reset();
        WUiClock::instance().setManual(false);
        kittest::drainEvents();
    }

    // Called only by the test that needs an alert. It is kept out of SetUp() because another test
    // depends on there being no navigator at all.
    void mountNavigator()
    {
        navigator = new WNavigator(new QLabel("page"));
        root = new WLoadingOverlayHost(navigator);
        root->resize(800, 600);
        root->show();
        WNavigator::setRootNavigator(navigator);
    }

    // Built before SetUp() and destroyed after TearDown(), so it outlasts the widgets of the test.
    testsupport::ThemeInForce theme;
    std::shared_ptr<WFakeMediaPicker> picker;
    std::shared_ptr<WFakeAppSettings> settings;
    WNavigator* navigator = nullptr;
    QWidget* root = nullptr;
};

} // namespace

// The fake picker is left without an answer. The failure has the same type for all three media
// types, and only the message tells them apart.
TEST_F(GalleryTest, NothingPickedFailsWithNotFoundPerType)
{
    struct Case {
        WMediaTypeEnum type;
        const char* message;
    };
    for (const Case& c :
        { Case { WMediaTypeEnum::photo, "No image selected" }, Case { WMediaTypeEnum::video, "No video selected" },
            Case { WMediaTypeEnum::camera, "No image captured" } }) {
        const WException error = exceptionOf(kittest::awaitFailure(WGalleryUtils::pick(c.type)));
        EXPECT_EQ(error.type, "notFound");
        EXPECT_EQ(error.message, c.message);
    }
    // The same call succeeds once the fake has a video, and its path comes back unchanged.
    picker->video = "/tmp/v.mp4";
    EXPECT_EQ(testsupport::await(WGalleryUtils::pick(WMediaTypeEnum::video)), "/tmp/v.mp4");
}

TEST_F(GalleryTest, PickMultipleKeepsTheFirstMax)
{
    // Twelve images are offered against a limit of 10, so numbers 0 to 9 stay in their order and
    // 10 and 11 are dropped.
    for (int i = 0; i < 12; ++i)
        picker->images << QString("/tmp/%1.png").arg(i);
    const QStringList picked = testsupport::await(WGalleryUtils::pickMultiple(10));
    ASSERT_EQ(picked.size(), 10);
    EXPECT_EQ(picked.first(), "/tmp/0.png");
    EXPECT_EQ(picked.last(), "/tmp/9.png");
}

// The pick is watched, not awaited, because the test has to answer the alert while the task is
// still under way.
TEST_F(GalleryTest, RefusedPermissionClosesTheOverlayOffersSettingsAndFailsDenied)
{
    mountNavigator();
    picker->failure = WPlatformError("photo_access_denied", "denied");
    WLoadingUtils::showLoading();
    auto picked = watch(WGalleryUtils::pick(WMediaTypeEnum::photo));
    // The alert is pushed asynchronously. With only the page mounted there is nothing to pop, so
    // canPop() turning true means that the alert's route has arrived.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigator->canPop(); }));
    EXPECT_FALSE(WLoadingUtils::isShowing());
    auto* alert = qobject_cast<WMacAlertView*>(navigator->currentRoute()->view());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->findChild<QLabel*>("title")->text(), "Permission required");
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().at(1)->text(), "Open settings");
    EXPECT_FALSE(alert->buttons().at(1)->property("destructive").toBool());
    alert->buttons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked->done; }));
    EXPECT_EQ(settings->opened, 1);
    // Going to the settings does not rescue this pick: the caller still gets the refusal as its
    // failure.
    EXPECT_EQ(exceptionOf(picked->failure).type, "permissionDenied");
}

// mountNavigator() is not called, so no alert can be pushed. The failure arrives without a button
// being clicked, and the settings stay closed.
TEST_F(GalleryTest, WithoutANavigatorFailuresAreConvertedAsTheyAre)
{
    picker->failure = WPlatformError("camera_unavailable", "No camera");
    const WException error = exceptionOf(kittest::awaitFailure(WGalleryUtils::pick(WMediaTypeEnum::camera)));
    EXPECT_NE(error.type, "permissionDenied");
    EXPECT_EQ(settings->opened, 0);
}

// The saver answers with an untyped QVariant. Something other than a map gives no path but is no
// failure, a success gives its path, and isSuccess false fails with the saver's message or,
// without one, a default text.
TEST_F(GalleryTest, SaveToGalleryReadsTheSaversAnswer)
{
    auto saver = std::make_shared<WFakeGallerySaver>();
    WPlatformServices::setGallerySaver(saver);
    saver->answer = QVariant("not a map");
    EXPECT_EQ(testsupport::await(WGalleryUtils::saveToGallery("/tmp/a.png")), std::nullopt);
    saver->answer = QVariantMap { { "isSuccess", true }, { "filePath", "/pics/a.png" } };
    EXPECT_EQ(testsupport::await(WGalleryUtils::saveToGallery("/tmp/a.png")), "/pics/a.png");
    saver->answer = QVariantMap { { "isSuccess", false } };
    EXPECT_EQ(kittest::messageOf(kittest::awaitFailure(WGalleryUtils::saveToGallery("/tmp/a.png"))), "Failed to save");
    saver->answer = QVariantMap { { "isSuccess", false }, { "errorMessage", "Disk full" } };
    EXPECT_EQ(kittest::messageOf(kittest::awaitFailure(WGalleryUtils::saveToGallery("/tmp/a.png"))), "Disk full");
}

TEST_F(GalleryTest, DownloadSkipsAnExistingFileAndLeavesNothingBehindOnFailure)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    server.putObject("a.bin", QByteArray(50'000, 'x'));
    QTemporaryDir folder;
    const QString existing = folder.filePath("there.bin");
    // Opening for writing creates the file with no content, and the temporary QFile closes it at
    // once. The file's presence alone, not its size, makes the download skip it.
    QFile(existing).open(QIODevice::WriteOnly);
    testsupport::await(WGalleryUtils::download(server.baseUrl() + "/files/a.bin", existing));
    // A count of zero shows that the check for the file comes before any request.
    EXPECT_EQ(server.count("/files/a.bin"), 0);

    const QString target = folder.filePath("a.bin");
    testsupport::await(WGalleryUtils::download(server.baseUrl() + "/files/a.bin", target));
    EXPECT_EQ(QFileInfo(target).size(), 50'000);

    // The body breaks off part way, so the download has begun when it fails. Neither the target
    // nor the partial file may remain, or a later download could take the leftover target for a
    // finished one and skip it.
    server.script("/files/broken.bin", testserver::Scripted::closeMidBody());
    server.putObject("broken.bin", QByteArray(50'000, 'y'));
    const QString broken = folder.filePath("broken.bin");
    EXPECT_TRUE(kittest::awaitFailure(WGalleryUtils::download(server.baseUrl() + "/files/broken.bin", broken)));
    EXPECT_FALSE(QFile::exists(broken));
    EXPECT_FALSE(QFile::exists(WFileDownload::partialPath(broken)));
}

TEST_F(GalleryTest, ImageSize)
{
    // The sides differ so that swapped width and height would be noticed.
    QImage image(37, 21, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(WGalleryUtils::getImageSize(bytes), QSize(37, 21));
    // Bytes that are no image give an invalid QSize rather than a failure.
    EXPECT_FALSE(WGalleryUtils::getImageSize("nope").isValid());
}

// The first request waits 2000 ms on the manual clock. The second comes in during that wait and
// ends with false before the clock has moved, so the service is asked once.
TEST(ReviewUtils, OneRequestAtATimeAndNoWaitWhenUnavailable)
{
    WUiClock::instance().setManual(true);
    auto service = std::make_shared<WFakeReviewService>();
    WPlatformServices::setReviewService(service);

    auto first = watch(WReviewUtils::instance().requestReview(2000));
    auto second = watch(WReviewUtils::instance().requestReview());
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_FALSE(*second->value);
    EXPECT_FALSE(first->done);
    WUiClock::instance().advance(2000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_TRUE(*first->value);
    EXPECT_EQ(service->requests, 1);

    service->available = false;
    // The clock is not advanced here, so this task can finish only if an unavailable service cuts
    // the wait short.
    auto unavailable = watch(WReviewUtils::instance().requestReview(2000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unavailable->done; }));
    EXPECT_FALSE(*unavailable->value);
    EXPECT_EQ(service->requests, 1);
    // The shared instance has to be free again, or later requests would be turned away like the
    // second one above.
    EXPECT_FALSE(WReviewUtils::instance().isBusy());

    WPlatformServices::reset();
    WUiClock::instance().setManual(false);
}

// The first pulse comes within the call itself, the second at 100 ms, and the task ends at 200 ms,
// after the pause that follows the second pulse.
TEST(HapticUtils, TwoPulsesEachFollowedByAPause)
{
    WUiClock::instance().setManual(true);
    auto haptics = std::make_shared<WFakeHaptics>();
    WPlatformServices::setHaptics(haptics);
    auto done = watch(WHapticUtils::instance().heavyImpact());
    EXPECT_EQ(haptics->impacts, 1);
    WUiClock::instance().advance(100);
    EXPECT_EQ(haptics->impacts, 2);
    EXPECT_FALSE(done->done);
    WUiClock::instance().advance(100);
    EXPECT_TRUE(done->done);
    WPlatformServices::reset();
    WUiClock::instance().setManual(false);
}
