/*
 * Runs the road from picked, shared or photographed images to one image source, through the wizard
 * entry `beforeCreateSource` and through `uploadImages` directly. For each image a local copy is
 * written, the picture is uploaded, and a SourceImage with both the address and the local name
 * comes back. The fixture's picker decides what the user "chose", while the test server keeps the
 * uploaded objects and can be scripted to stall. The tests compare the outcome with the local
 * image folder and the server's log, so both sides of the work are covered.
 */
#include "wizard_fixture.h"

#include "kit/ui/w_custom_loading.h"
#include "shell/utils/utils_extensions.h"
#include "sources/wizard/notebook_image_utils.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/widgets/w_text.h"

#include <QPushButton>

using namespace sourcestest;

namespace {

class SourceImageRoadTest : public WizardFixture {
protected:
    // Each picture gets its own width, 700, 701, 702 and so on, which lets a test tell from an
    // uploaded copy which photo it came from.
    QStringList photos(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(makeImage(QStringLiteral("photo%1.jpg").arg(i), 700 + i, 500));
        return list;
    }
    QDir imageFolder() const { return PathUtilsExtension::getSourceImageDirectory(); }
    QStringList localCopies() const { return imageFolder().entryList(QDir::Files, QDir::Name); }
    // A file that cannot be opened gives an empty array, not an error.
    static QByteArray bytesOf(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

} // namespace

// Files handed in through the inputs take the place of the picker, and the entry name
// `MEDIA_IMAGE` ends up as the source type `image`.
TEST_F(SourceImageRoadTest, SharedInImagesSkipThePickerAndBecomeOneImageSource)
{
    SourceCreateInputs inputs;
    inputs.files = photos(3);
    auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("MEDIA_IMAGE"), true, false, inputs));
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value && *outcome->value) << (outcome->error ? outcome->error->message.toStdString() : "");
    const SourceModel& source = **outcome->value;
    EXPECT_EQ(picker->calls, 0);
    EXPECT_EQ(source.type, QStringLiteral("image"));
    ASSERT_TRUE(source.source_images);
    ASSERT_EQ(source.source_images->size(), 3);
    ASSERT_EQ(uploads().size(), 3);
    QStringList names;
    for (qsizetype i = 0; i < 3; ++i) {
        const SourceImage& image = source.source_images->at(i);
        EXPECT_TRUE(uploads()[i].first.endsWith(QStringLiteral("source/image")));
        EXPECT_EQ(uploads()[i].second, QStringLiteral("image.jpeg"));
        ASSERT_TRUE(image.url && image.local);
        // In the order given: the uploaded copy keeps the picture's width.
        const QImage uploaded = QImage::fromData(*server.object(image.url->mid(server.uploadUrlBase().size())));
        EXPECT_EQ(uploaded.width(), 700 + i);
        EXPECT_TRUE(QFileInfo::exists(imageFolder().filePath(*image.local)));
        names.append(*image.local);
    }
    // Names made within one second stay apart.
    names.removeDuplicates();
    // Any name used twice would have been dropped by the line above, leaving fewer than three.
    EXPECT_EQ(names.size(), 3);
}

TEST_F(SourceImageRoadTest, FreeNamesGetASuffixWhenTaken)
{
    QDir folder(path(QStringLiteral("names")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString first = notebookImageFreeName(folder, {});
    EXPECT_TRUE(first.endsWith(QStringLiteral(".jpeg")));
    writeFile(folder.filePath(first), "x");
    const QString second = notebookImageFreeName(folder, {});
    // `.jpeg` has five characters, so `chopped(5)` leaves the bare date part, to which the suffix
    // is added.
    EXPECT_EQ(second, first.chopped(5) + QStringLiteral("_1.jpeg"));
    // The list holds names already given out but not yet on disk. Here `first` is taken by a file
    // and `second` by the list, so the next free suffix is `_2`.
    const QString third = notebookImageFreeName(folder, { second });
    // Within the same second the date part is the same; a new second frees the plain name.
    EXPECT_TRUE(third == first.chopped(5) + QStringLiteral("_2.jpeg") || !third.contains(QLatin1Char('_')));
}

// Eleven is the first count over the limit. The wizard then ends with an empty value and no error,
// and not even the first ten are uploaded.
TEST_F(SourceImageRoadTest, TooManyPhotosShowTheLimitAndAddNothing)
{
    picker->images = photos(11);
    auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("image"), true, false));
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(outcome->value->has_value());
    ASSERT_TRUE(testsupport::waitUntil([this] { return top<WarningDialog>() != nullptr; }));
    QStringList texts;
    for (WText* text : top<WarningDialog>()->findChildren<WText*>())
        texts.append(text->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("You can add up to 10 images."))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Got it"))) << texts.join('|').toStdString();
    EXPECT_EQ(uploads().size(), 0);
}

// The two sources end differently: an empty pick gives an empty value and a toast, a camera
// without a shot gives an error. A real shot then goes the normal way to a source with one image.
TEST_F(SourceImageRoadTest, NoPhotoOrNoShotEndsTheWizard)
{
    picker->images = {};
    auto none = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("image"), true, false));
    ASSERT_TRUE(settled(none));
    ASSERT_TRUE(none->value);
    EXPECT_FALSE(none->value->has_value());
    EXPECT_TRUE(toastShown(QStringLiteral("No image selected")));

    picker->photo.reset();
    auto noShot = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("camera"), true, false));
    ASSERT_TRUE(settled(noShot));
    ASSERT_TRUE(noShot->error);
    EXPECT_EQ(noShot->error->message, QStringLiteral("No image captured"));

    picker->photo = makeImage(QStringLiteral("shot.jpg"));
    auto shot = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("camera"), true, false));
    ASSERT_TRUE(settled(shot));
    ASSERT_TRUE(shot->value && *shot->value);
    EXPECT_EQ((*shot->value)->type, QStringLiteral("image"));
    EXPECT_EQ((*shot->value)->source_images->size(), 1);
}

TEST_F(SourceImageRoadTest, LocalCopiesKeepThePickedBytesUpTo512000)
{
    // Noise keeps the JPEG large; padding brings it to the exact size.
    QImage noise(1200, 1000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 31 + y * 17) % 256, (x * y) % 256, (x ^ y) % 256));
    const QString kept = path(QStringLiteral("kept.jpg"));
    const QString reencoded = path(QStringLiteral("reencoded.jpg"));
    // The low quality keeps the file under 512000 bytes, because padding can only make it larger.
    ASSERT_TRUE(noise.save(kept, "JPEG", 30));
    ASSERT_LT(QFileInfo(kept).size(), 512000);
    // Copied before the padding, so both files hold the same picture and differ only in length, by
    // a single byte.
    QFile::copy(kept, reencoded);
    padTo(kept, 512000);
    padTo(reencoded, 512001);

    const QList<SourceImage> images = await(uploadImages({ kept, reencoded }));
    ASSERT_EQ(images.size(), 2);
    // At exactly 512000 bytes the copy is identical to the picked file. One byte more and it is
    // encoded anew, with the picture's dimensions unchanged.
    EXPECT_EQ(bytesOf(imageFolder().filePath(*images[0].local)), bytesOf(kept));
    const QByteArray copy = bytesOf(imageFolder().filePath(*images[1].local));
    EXPECT_NE(copy, bytesOf(reencoded));
    EXPECT_EQ(QImage::fromData(copy, "JPEG").size(), QSize(1200, 1000));
}

// Three images own a third of the bar each, so the values rise without going back and pass through
// 1/3 and 2/3 to 1.
TEST_F(SourceImageRoadTest, ProgressRunsInSharesOfTheImages)
{
    WStream<double> progress;
    QList<double> seen;
    auto subscription = progress.listen([&seen](const double& value) { seen.append(value); });
    const QList<SourceImage> images = await(uploadImages(photos(3), progress));
    ASSERT_EQ(images.size(), 3);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.first(), 0.0);
    // The first report may lie anywhere within the first image's share; the small margin allows
    // for rounding.
    EXPECT_LE(seen.first(), 1.0 / 3 + 1e-9);
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    // `contains` compares doubles exactly, so the reported share must come out as the very same
    // value as `1.0 / 3`.
    EXPECT_TRUE(seen.contains(1.0 / 3));
    EXPECT_TRUE(seen.contains(2.0 / 3));
}

TEST_F(SourceImageRoadTest, CancellingDuringTheThirdOfFiveRemovesWhatTheRunMade)
{
    // The first two uploads answer; the third is held.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted {}.times(2));
    // Ten minutes is far longer than the test waits, so the third upload is still open when cancel
    // is clicked.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::delay(600000).times(1));
    auto outcome = watch(uploadImages(photos(5)));
    ASSERT_TRUE(testsupport::waitUntil([this] { return server.count(QStringLiteral("/rest/zub_gcp_upload")) == 3; }));
    // The local copy is written before its upload is answered, so the third image already has a
    // file.
    EXPECT_EQ(localCopies().size(), 3);
    QWidget* panel = WLoadingOverlay::instance().panel();
    auto* loading = panel ? panel->findChild<WCustomLoading*>() : nullptr;
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->isCancelOffered());
    loading->cancelButton()->click();
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->isCancelledError());
    EXPECT_TRUE(localCopies().isEmpty());
    // Only the two answered uploads have an object to delete. The requests may go out after the
    // caller has its error, hence the wait.
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return server.count(QStringLiteral("/rest/gcp_file"), "DELETE") == 2; }));
    // Still three: the fourth and fifth images were never started.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 3);
}
