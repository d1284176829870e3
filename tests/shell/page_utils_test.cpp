/*
 * Drives the page helpers through complete rounds: sheets and dialogs are opened, operated as a
 * user would and awaited, images are really compressed, and a file is downloaded from a local
 * server and shared. Results arrive asynchronously, so a call is first watched, then the sheet or
 * dialog on top is operated, and the answer is read after it has settled. Time limits run on a
 * manual clock that the tests advance themselves, so it must exist before the timed work starts.
 * The share sheet, path service, language and theme mode are shared between tests.
 */
#include "ui_kit/sheets_fixture.h"

#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/utils/page_sheets.h"
#include "shell/utils/utils_extensions.h"
#include "stand_in_server.h"
#include "support/manual_clock.h"
#include "ui_kit/sheets/option_sheets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPushButton>
#include <QTemporaryDir>


namespace {

QList<WOptionItem> pageOptions()
{
    return { optionItem("a", "A"), optionItem("b", "B"), optionItem("c", "C") };
}

class PageUtilsExtensionTest : public SheetsTest { };

} // namespace

TEST_F(PageUtilsExtensionTest, PickerAnswersTheWheelsRowThePreselectionOrNone)
{
    struct Case {
        const char* name;
        bool addEmpty;
        std::optional<QString> selected;
        // An index into the wheel's rows, so the empty row shifts the options by one: c is row 2
        // without it and row 3 with it.
        std::optional<int> turnTo; // wheel index turned to before closing
        std::optional<QString> expected;
    };
    // An untouched wheel answers the preselection if that is among the options. An unknown id such
    // as zz gives no answer, not the row the wheel happens to rest on.
    const std::vector<Case> cases {
        { "turned", false, QString("a"), 2, QString("c") },
        { "untouched keeps the preselection", false, QString("b"), std::nullopt, QString("b") },
        { "untouched, unmatched", false, QString("zz"), std::nullopt, std::nullopt },
        { "untouched, nothing selected", false, std::nullopt, std::nullopt, std::nullopt },
        { "empty row chosen", true, QString("b"), 0, std::nullopt },
        { "with the empty row, untouched", true, QString("b"), std::nullopt, QString("b") },
        { "with the empty row, turned", true, std::nullopt, 3, QString("c") },
    };
    for (const Case& c : cases) {
        // The outcome has two layers: the outer optional says that the call finished, the inner
        // one whether an item was picked. Both must be looked at, since choosing nothing is a
        // valid answer.
        auto picked = testsupport::watch(PageSheets::showPicker(page, pageOptions(), c.addEmpty, c.selected, "Pick"));
        auto* sheet = top<PickerSheet>();
        ASSERT_NE(sheet, nullptr) << c.name;
        EXPECT_EQ(sheet->picker()->items().size(), c.addEmpty ? 4 : 3) << c.name;
        if (c.addEmpty) {
            EXPECT_EQ(sheet->picker()->items().first().id, PageSheets::kEmptyPickerId) << c.name;
        }
        if (c.turnTo) {
            // Turned away and back, as a user may.
            sheet->picker()->turnTo(1);
            sheet->picker()->turnTo(*c.turnTo);
        }
        // The picker has no confirm step here; tapping outside closes it and delivers the current
        // row.
        tapBarrier();
        ASSERT_TRUE(settled(picked)) << c.name;
        ASSERT_TRUE(picked->value) << c.name;
        const std::optional<WOptionItem>& item = *picked->value;
        // The empty row has an id of its own on the wheel, but it comes back as no item, so
        // callers never receive kEmptyPickerId in these cases.
        EXPECT_EQ(item ? std::optional<QString>(item->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST_F(PageUtilsExtensionTest, OptionsSheetAnswersTheConfirmedIdOrNoneWhenDismissed)
{
    auto dismissed = testsupport::watch(PageSheets::showOptionsSheet(page, pageOptions(), "b", "Pick"));
    ASSERT_NE(top<OptionsSheet>(), nullptr);
    tapBarrier();
    ASSERT_TRUE(settled(dismissed));
    // Unlike the picker, dismissing this sheet does not return the preselected b. An answer needs
    // the confirm button.
    EXPECT_EQ(*dismissed->value, std::nullopt);

    auto confirmed = testsupport::watch(PageSheets::showOptionsSheet(page, pageOptions(), "b", "Pick", true));
    auto* sheet = top<OptionsSheet>();
    // Selecting alone does not finish the call; the sheet stays open until its button is tapped.
    sheet->select("c");
    tap(sheet->sheet()->button());
    ASSERT_TRUE(settled(confirmed));
    EXPECT_EQ(*confirmed->value, QString("c"));
}

TEST_F(PageUtilsExtensionTest, CancelableLoadingClosesBeforeTheCancellerRuns)
{
    testsupport::ManualClock clock;
    // A value no route count can have, so a canceller that never ran is told apart from one that
    // ran.
    int routesWhenCancelled = -1;
    WStream<double> progress;
    auto shown = testsupport::watch(PageUtilsExtension::showLoadingDialogCancelable(
        page, [&] { routesWhenCancelled = routeCount(); }, progress, "Downloading..."));
    auto* dialog = top<LoadingDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isCancelVisible());
    // The stream has not sent anything yet, so the dialog starts at zero.
    EXPECT_EQ(dialog->progressValue(), 0.0);
    dialog->cancelButton()->click();
    // One route means that just the page is left: the dialog was already gone when the canceller
    // counted. A canceller that opens or pops routes itself can rely on that.
    EXPECT_EQ(routesWhenCancelled, 1);
    ASSERT_TRUE(settled(shown));

    // The plain loading dialog offers cancel only after 10 s, and closes only when told.
    bool cancelled = false;
    auto plain = testsupport::watch(PageUtilsExtension::showLoadingDialog(page, QString("It may take a while"), [&] {
        cancelled = true;
        // This dialog does not close itself on cancel, so the canceller has to pop it; otherwise
        // the call would not settle.
        WNavigatorUtils::safePop(page);
    }, "Generating"));
    dialog = top<LoadingDialog>();
    clock.advance(std::chrono::milliseconds(9990));
    EXPECT_FALSE(dialog->isCancelVisible());
    // Tapping outside must not close a running operation: the page and the dialog are both still
    // there.
    tapBarrier();
    EXPECT_EQ(routeCount(), 2);
    // 9990 + 10 ms reaches exactly 10 s, which pins the moment the cancel button appears from both
    // sides.
    clock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(dialog->isCancelVisible());
    dialog->cancelButton()->click();
    ASSERT_TRUE(settled(plain));
    EXPECT_TRUE(cancelled);
}

TEST_F(PageUtilsExtensionTest, CustomWarningStylesFollowTheModeAndTheLanguage)
{
    const auto light = PageSheets::resolveCustomWarningStyles(true, {});
    ASSERT_TRUE(light.description && light.cancel && light.confirm);
    EXPECT_EQ(light.description->fontSize, 12);
    EXPECT_EQ(light.description->letterSpacing, -0.58);
    // The button texts are scaled by language: 15 * 0.9 = 13.5 for English, and 15 * 0.8 = 12 for
    // Japanese below. The description keeps its 12 in both.
    EXPECT_DOUBLE_EQ(*light.cancel->fontSize, 15 * 0.9);
    EXPECT_DOUBLE_EQ(*light.confirm->fontSize, 15 * 0.9);
    EXPECT_EQ(light.confirm->color, myColorTheme().primary);

    useLanguage("ja");
    const auto cjk = PageSheets::resolveCustomWarningStyles(true, {});
    EXPECT_DOUBLE_EQ(*cjk.confirm->fontSize, 15 * 0.8);
    EXPECT_EQ(cjk.description->fontSize, 12); // not scaled
    // Back to English before the next check, whose result of 18 depends on the 0.9 factor.
    useLanguage("en-US");

    // A size given by the caller is scaled as well, 20 * 0.9 = 18, so it is not the size finally
    // drawn.
    const auto given
        = PageSheets::resolveCustomWarningStyles(true, { .confirmTextStyle = WTextStyle { .fontSize = 20 } });
    EXPECT_DOUBLE_EQ(*given.confirm->fontSize, 18);

    // The returned object is kept because dark mode has to hold for the checks that follow.
    auto dark = darkMode();
    const auto darkStyles = PageSheets::resolveCustomWarningStyles(true, {});
    // In dark mode the description and cancel styles are left unset, so callers must test them
    // before use. The confirm style is still present.
    EXPECT_FALSE(darkStyles.description);
    EXPECT_FALSE(darkStyles.cancel);
    ASSERT_TRUE(darkStyles.confirm);
    EXPECT_EQ(darkStyles.confirm->color, WColor(0xFF0A84FF));
    // With the first argument false, the confirm colour is the theme's primary even in dark mode.
    EXPECT_EQ(PageSheets::resolveCustomWarningStyles(false, {}).confirm->color, myColorTheme().primary);
}

TEST_F(PageUtilsExtensionTest, CustomWarningAnswersTrueOnlyWhenConfirmed)
{
    for (const bool confirm : { true, false }) {
        auto answer = testsupport::watch(
            PageSheets::showCustomWarningDialog(page, "Not now", "Continue", true, "The recording is too short."));
        auto* alert = top<WIosAlertView>();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->buttons().size(), 2);
        EXPECT_EQ(alert->buttons().at(0)->text(), "Not now");
        // Button 0 is the cancelling one and button 1 the confirming one; swapping them would turn
        // the answers round.
        alert->buttons().at(confirm ? 1 : 0)->click();
        ASSERT_TRUE(settled(answer));
        EXPECT_EQ(*answer->value, confirm);
    }
}

TEST_F(PageUtilsExtensionTest, OptionsPageWithoutTheAccountSubsystemShowsNothing)
{
    bool changed = false;
    auto shown = testsupport::watch(PageSheets::showOptionsPage(
        page, pageOptions(), [&](const QString&) { changed = true; }, "a", "Pick"));
    // The call ends by itself, without a failure, a new route or a callback, so a caller cannot
    // tell from an error that nothing was shown.
    ASSERT_TRUE(settled(shown));
    EXPECT_FALSE(shown->failure);
    EXPECT_EQ(routeCount(), 1);
    EXPECT_FALSE(changed);
}

namespace {

// A JPEG `size` large, red on its left half and blue on its right, tagged with EXIF `orientation`.
QByteArray pageJpegWithOrientation(QSize size, quint16 orientation)
{
    QImage image(size, QImage::Format_RGB32);
    // The blue fill covers the whole image, then the left half is overwritten in red. The unequal
    // halves reveal afterwards which way the image was turned.
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112) SHORT.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "0112000300000001");
    // The value field of an IFD entry is four bytes long, and a big-endian SHORT occupies the
    // first two, so two zero bytes follow it.
    tiff.append(char(orientation >> 8)).append(char(orientation & 0xff)).append(QByteArray(2, 0));
    // A zero offset to the next IFD ends the list.
    tiff.append(QByteArray(4, 0));
    QByteArray app1 = QByteArray("Exif") + QByteArray(2, 0) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The segment length counts its own two bytes but not the ffe1 marker. Here the TIFF part is
    // 26 bytes and the Exif prefix 6, so the length is 34, stored as 00 22.
    const int length = app1.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(app1);
    // The segment goes directly behind the two-byte start-of-image marker, ahead of everything the
    // writer produced.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(GalleryUtilsExtension, ARotatedJpegCompressesUprightWithoutMetadata)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rotated.jpg");
    {
        // The inner block closes the file, so its bytes are written out before the reader opens
        // the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pageJpegWithOrientation(QSize(80, 40), 6));
    }
    QImageReader check(path);
    // Makes sure the handmade tag is understood. Otherwise a failure below could come from the
    // input instead of the compression.
    ASSERT_EQ(check.transformation(), QImageIOHandler::TransformationRotate90);

    const QByteArray out = testsupport::await(GalleryUtilsExtension::compressImage(path, 90));
    EXPECT_TRUE(out.startsWith(QByteArray::fromHex("ffd8")));
    // The turn is now in the pixels. A tag left behind would make viewers turn the picture a
    // second time.
    EXPECT_FALSE(out.contains("Exif"));
    QImage result;
    ASSERT_TRUE(result.loadFromData(out, "jpeg"));
    // Turned a quarter clockwise: the left (red) half is now on top.
    EXPECT_EQ(result.size(), QSize(40, 80));
    // JPEG is lossy, so the colours are compared with a threshold, at points well away from the
    // border between the halves.
    EXPECT_GT(qRed(result.pixel(20, 10)), 200);
    EXPECT_GT(qBlue(result.pixel(20, 70)), 200);
}

TEST(GalleryUtilsExtension, ScalesDownOnlyAsFarAsBothMinimumsAllow)
{
    struct Case {
        QSize size;
        int minWidth, minHeight;
        QSize expected;
    };
    // The larger of the two ratios decides, and it is capped at 1. For 2000 x 1000 they are 0.32
    // and 0.64, giving 1280 x 640; for 700 x 2000 the width decides with 640 / 700, and the height
    // 1828.6 rounds to 1829. At 600 x 400 both ratios exceed 1, so the size stays.
    for (const Case& c : { Case { { 2000, 1000 }, 640, 640, { 1280, 640 } },
             Case { { 1000, 3000 }, 500, 640, { 500, 1500 } }, Case { { 600, 400 }, 640, 640, { 600, 400 } },
             Case { { 700, 2000 }, 640, 640, { 640, 1829 } }, Case { { 1280, 1280 }, 640, 640, { 640, 640 } } })
        EXPECT_EQ(GalleryUtilsExtension::targetSize(c.size, c.minWidth, c.minHeight), c.expected) << c.size.width();

    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "png");
    QImage out;
    // No minimums are passed, and the result matches the 640 x 640 row for this size, so the
    // defaults take effect on real image data too.
    ASSERT_TRUE(out.loadFromData(testsupport::await(GalleryUtilsExtension::compressImageBytes(png))));
    EXPECT_EQ(out.size(), QSize(1280, 640));
}

TEST(GalleryUtilsExtension, NothingToReadFailsWithItsOwnMessage)
{
    for (const auto& failure : { testsupport::awaitFailure(GalleryUtilsExtension::compressImageBytes("not a picture")),
             testsupport::awaitFailure(GalleryUtilsExtension::compressImage("/nonexistent/x.jpg", 80)) }) {
        ASSERT_TRUE(failure);
        // The failure is held as an exception pointer, so it must be thrown again before its type
        // and message can be read.
        try {
            std::rethrow_exception(failure);
        } catch (const WException& error) {
            EXPECT_EQ(error.type, "error");
            EXPECT_EQ(error.message, "Unable to compress the image");
        }
    }
    // With neither bytes nor a path the exception comes straight out of the call, whereas the two
    // failures above arrive through the awaited result.
    EXPECT_THROW(GalleryUtilsExtension::compress(std::nullopt, std::nullopt, 640, 640, 90), WException);
}

TEST_F(PageUtilsExtensionTest, SharingARemoteFileKeepsEachShareInAFolderOfItsOwn)
{
    // The path service has to be initialised before anything is downloaded into its folders.
    testsupport::await(WPathUtils::instance().init());
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    server.putObject("talk.mp3", QByteArray(3000, 'm'));
    auto sheet = std::make_shared<WFakeShareSheet>();
    // Keeps each share open until release() is called, so the test decides when a share ends and
    // its clean-up delay begins.
    sheet->hold = true;
    WPlatformServices::setShareSheet(sheet);
    testsupport::ManualClock clock;

    // The query string must not end up in the file name, which is expected to be plain talk.mp3.
    const QString url = server.baseUrl() + "/files/talk.mp3?sig=abc&exp=1";
    // The download dialog closes on the kit's clock: it moves on a frame at a time meanwhile.
    auto frames = [&](std::function<bool()> done) {
        // Each poll moves the manual clock by 16 ms. Waiting without this would leave the dialog's
        // closing animation standing still, and the share would not be reached.
        return testsupport::waitUntil([&] {
            clock.advance(std::chrono::milliseconds(16));
            return done();
        });
    };
    auto first = testsupport::watch(WShareUtilsExtension::shareNetworkFileAndShowLoading(page, "Podcast", url));
    ASSERT_TRUE(frames([&] { return sheet->requests.size() == 1; }));
    const QString firstFile = sheet->requests[0].files.value(0);
    EXPECT_EQ(QFileInfo(firstFile).fileName(), "talk.mp3");
    EXPECT_EQ(sheet->requests[0].subject, QString("Podcast"));
    sheet->release();
    ASSERT_TRUE(settled(first));
    EXPECT_FALSE(first->failure);
    // 500 ms after the first share ended its file must still be there, since the receiving
    // application may not have finished reading it.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(QFile::exists(firstFile));

    // The same file shared again before the first one's clean-up.
    auto second = testsupport::watch(WShareUtilsExtension::shareNetworkFileAndShowLoading(page, "Podcast", url));
    ASSERT_TRUE(frames([&] { return sheet->requests.size() == 2; }));
    const QString secondFile = sheet->requests[1].files.value(0);
    EXPECT_EQ(QFileInfo(secondFile).fileName(), "talk.mp3");
    // Both files have the same name, so separate folders are what keeps the first clean-up from
    // deleting the second file.
    EXPECT_NE(QFileInfo(firstFile).path(), QFileInfo(secondFile).path());
    // Carries the first share past its 2000 ms. The second is still held open, so its own delay
    // has not begun and its file stays complete.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(QFile::exists(firstFile));
    // The clean-up removes the share's folder along with the file, so no empty folders pile up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(firstFile).path()));
    EXPECT_TRUE(QFile::exists(secondFile));
    EXPECT_EQ(QFileInfo(secondFile).size(), 3000);
    sheet->release();
    ASSERT_TRUE(settled(second));
    // 1990 ms after the release the file is still there, and 10 ms later it is gone, which fixes
    // the delay at 2000 ms.
    clock.advance(std::chrono::milliseconds(1990));
    EXPECT_TRUE(QFile::exists(secondFile));
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_FALSE(QFile::exists(secondFile));
    // The share sheet is registered for the whole process, so the fake is taken out again for the
    // tests that follow.
    WPlatformServices::setShareSheet(nullptr);
}

TEST(PathUtilsExtension, SourceImagesLieUnderTheUsersDocumentsAndAreMadeOnRequest)
{
    testsupport::await(WPathUtils::instance().init());
    const QDir directory = PathUtilsExtension::getSourceImageDirectory();
    EXPECT_EQ(directory.dirName(), "source_images");
    EXPECT_TRUE(directory.path().startsWith(WPathUtils::instance().applicationDirectoryWithUserNamespace()));
    // removeRecursively changes the object, so it runs on a temporary copy of the const directory.
    // Clearing first matters because an earlier run may have left the folder behind.
    QDir(directory).removeRecursively();
    // Asking for the directory just yields its path; it is created when the argument is true.
    EXPECT_FALSE(PathUtilsExtension::getSourceImageDirectory().exists());
    EXPECT_TRUE(PathUtilsExtension::getSourceImageDirectory(true).exists());
}
