// The example pages of the slide and infographic sheets: paging through the infographics, the
// slide list and its preview, with the pictures the app ships in place of the static store's.
#include "export/publish_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "outputs/slides/slide_example_pages.h"
#include "outputs/slides/slide_image.h"
#include "outputs/slides/slide_static_store.h"
#include "shell/layout/page_layout.h"
#include "sources/details/image_preview_page.h"
#include "support/snapshot.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/pagination_indicators.h"
#include "ui_kit/widgets/w_text.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace publishtest;
using testsupport::waitUntil;

namespace {

// The snapshot's colour under `point` of `widget`, the snapshot being of `root`.
QColor slideExamplePixel(const QImage& shot, QWidget* root, QWidget* widget, QPoint point)
{
    // Widget positions are in logical units and the image is in device pixels: at a ratio of 2, a
    // mapped point (10, 4) is read at (20, 8). The point has to fall inside root, or there is no
    // pixel to read.
    const QPointF at = QPointF(widget->mapTo(root, point)) * shot.devicePixelRatio();
    return shot.pixelColor(at.toPoint());
}

// Compares channel by channel with the tolerance included and ignores alpha. Against a red of 102
// the default accepts 94 but not 93.
bool slideExampleNear(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Points the app's deployment settings at the fixture's local server, so a picture the app does
// not ship resolves to an address the test controls.
class SlideExamplesTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        QFile file(deployment.filePath("deployment.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The base ends in a slash and the store path is appended to it, which gives addresses
        // such as /files/app/navopa/static/presentation/other.png on the server.
        file.write(QStringLiteral("{\"static_store_base\": \"%1/files/\"}").arg(server.baseUrl()).toUtf8());
        // Closing flushes the text to disk before the environment variable tells readers where to
        // find it.
        file.close();
        qputenv("OSTREL_DEPLOYMENT", file.fileName().toUtf8());
        // Pictures cached by an earlier test would hide whether this one really loads its own.
        wClearImageCache();
    }
    // The variable belongs to the whole process and names a file in a directory that is deleted
    // with the fixture, so it must not outlive the test.
    void TearDown() override
    {
        qunsetenv("OSTREL_DEPLOYMENT");
        wClearImageCache();
        PublishFixture::TearDown();
    }
    // Moves the UI clock by a chosen amount and then lets Qt handle pending events once. The
    // cross-fade checks below depend on this exact control of time.
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }
    // Also true for an empty list, which is why the slide list test asserts its six images first.
    static bool allLoaded(const QList<WImage*>& images)
    {
        return std::all_of(images.begin(), images.end(), [](WImage* image) { return image->state() == WImage::State::loaded; });
    }

    QTemporaryDir deployment;
};

} // namespace

// The store's pictures that the app ships are its own assets; any other comes from the store.
TEST_F(SlideExamplesTest, TheAppsOwnPicturesComeFirstThenTheStaticStore)
{
    EXPECT_EQ(SlideStaticStore::url("app/navopa/static/presentation/banner.png"),
        QStringLiteral("images/static/presentation/banner.png"));
    // A leading slash makes no difference to the lookup.
    EXPECT_EQ(SlideStaticStore::url("/app/navopa/static/brainrot/soap.png"),
        QStringLiteral("images/static/brainrot/soap.png"));
    for (int i = 0; i < InfographicExamplePage::kCount; ++i)
        EXPECT_TRUE(SlideStaticStore::url(InfographicExamplePage::imagePath(i)).startsWith("images/static/")) << i;
    for (const QString& url : SlideExamplePage::imageUrls())
        EXPECT_TRUE(url.startsWith("images/static/")) << url.toStdString();
    // Same folder as banner.png above, yet not shipped: the choice is made for the single file,
    // not for the folder.
    EXPECT_EQ(SlideStaticStore::url("app/navopa/static/presentation/other.png"),
        server.baseUrl() + "/files/app/navopa/static/presentation/other.png");
    // Without the variable there is no base to prepend and the path comes back unchanged. The
    // setting is therefore looked up again for later calls, not kept from the first one.
    qunsetenv("OSTREL_DEPLOYMENT");
    EXPECT_EQ(SlideStaticStore::url("a/b.png"), QStringLiteral("a/b.png"));
}

TEST_F(SlideExamplesTest, ASwipeChangesTitleDescriptionAndDotBackRestoresThem)
{
    auto* page = push(new InfographicExamplePage);
    advance(16);
    EXPECT_EQ(page->currentIndex(), 0);
    EXPECT_EQ(page->titleText()->text(), wTr(InfographicExamplePage::titleKey(0)));

    // A drag to the left over the picture turns to the next page.
    QWidget* surface = page->images().first()->zoom();
    // The drag covers five eighths of the width at one height: on a surface 800 wide it goes from
    // 600 to 100. No move event is sent, so press and release alone must be enough to turn the
    // page.
    const QPoint from(surface->width() * 3 / 4, surface->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(surface->width() / 8, surface->height() / 2));
    EXPECT_EQ(page->currentIndex(), 1);
    EXPECT_EQ(page->titleText()->text(), wTr(Msg::pageInfographicExampleExample1Title));
    EXPECT_EQ(page->descriptionText()->text(), wTr(Msg::pageInfographicExampleExample1Description));
    // Index and texts have already changed at the release; only the fade is still running.
    EXPECT_LT(page->fadeValue(), 1);
    // 200 of 400 ms is the middle of a linear fade, hence 0.5. The next 250 bring the total to
    // 450, past the end, so the value must then be exactly 1.
    advance(200);
    EXPECT_NEAR(page->fadeValue(), 0.5, 0.05) << "a linear cross-fade over 400 ms";
    advance(250);
    EXPECT_EQ(page->fadeValue(), 1);
    EXPECT_EQ(page->indicators()->dotColor(1), WColors::white.toQColor());
    EXPECT_EQ(page->indicators()->dotColor(0), WColors::white.withOpacity(0.4).toQColor());

    page->swipeTo(0);
    advance(450);
    EXPECT_EQ(page->titleText()->text(), wTr(Msg::pageInfographicExampleExample0Title));
    EXPECT_EQ(page->descriptionText()->text(), wTr(Msg::pageInfographicExampleExample0Description));
    EXPECT_EQ(page->indicators()->dotColor(0), WColors::white.toQColor());
    page->swipeTo(-1);
    EXPECT_EQ(page->currentIndex(), 0) << "no page before the first";
    // With this attribute Qt passes mouse events on to what lies beneath, so the gradient does not
    // swallow a drag meant for the picture.
    EXPECT_TRUE(page->frame()->findChild<QWidget*>(QStringLiteral("exampleGradient"))->testAttribute(
        Qt::WA_TransparentForMouseEvents));
}

TEST_F(SlideExamplesTest, SlidesShowTheShippedPicturesAndOpenThePreviewAtTheTappedOne)
{
    auto* page = push(new SlideExamplePage);
    advance(16);
    ASSERT_EQ(page->images().size(), 6);
    EXPECT_TRUE(allLoaded(page->images())) << "the app's own pictures show at once, no placeholder";
    // No request reached the server, which shows that the pictures came from the app's assets and
    // not from the store.
    EXPECT_TRUE(server.requests().isEmpty());

    page->openPreview(3);
    advance(400);
    ImagePreviewPage* preview = nullptr;
    // The preview may exist before it is visible, so both are awaited.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        preview = navigator->findChild<ImagePreviewPage*>();
        return preview != nullptr && preview->isVisible();
    }));
    EXPECT_EQ(preview->currentIndex(), 3);
    ASSERT_EQ(preview->items().size(), 6);
    EXPECT_EQ(preview->items().at(3).url, SlideExamplePage::imageUrls().at(3));
    EXPECT_EQ(preview->items().at(3).fallbackUrl, SlideExamplePage::imageUrls().at(3));
    EXPECT_FALSE(preview->isDeletable());
}

TEST_F(SlideExamplesTest, Snapshots)
{
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark) {
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
            // Comes after the switcher is created, so that what it opens is built under the dark
            // theme.
            openNavigator();
        }
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        auto* infographic = push(new InfographicExamplePage);
        advance(16);
        // The pixel checks below compare with the real picture, so the snapshot must not be taken
        // while it is still loading.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return infographic->images().first()->view()->image()->state() == WImage::State::loaded;
        }));
        advance(16);
        // The text block keeps 20 units from the sides.
        QWidget* text = infographic->frame()->findChild<SlideExampleFrame*>()->textBlock();
        EXPECT_EQ(text->x(), qRound(20_w));
        const QImage shot = testsupport::writeSnapshot(navigator.get(), QStringLiteral("infographic_example_") + mode);
        ASSERT_FALSE(shot.isNull());
        // The picture sits at the top left of the pager: its first rows and columns are the picture's.
        auto* pager = infographic->findChild<QWidget*>(QStringLiteral("examplePager"));
        ASSERT_TRUE(pager);
        // The expected colour is read from the shipped file itself, so replacing the picture needs
        // no new constant here. The snapshot is sampled one pixel in from the corner, and within a
        // tolerance.
        const QColor corner
            = QImage(wAssetPath(SlideStaticStore::url(InfographicExamplePage::imagePath(0)))).pixelColor(0, 0);
        EXPECT_TRUE(slideExampleNear(slideExamplePixel(shot, navigator.get(), pager, QPoint(1, 1)), corner))
            << slideExamplePixel(shot, navigator.get(), pager, QPoint(1, 1)).name().toStdString();
        // Two pixels above the pager the colour must differ, otherwise the picture would reach
        // beyond its top.
        EXPECT_FALSE(slideExampleNear(slideExamplePixel(shot, navigator.get(), pager, QPoint(1, -2)), corner))
            << "the picture starts at the pager's top";
        // Three round dots on what is behind them: the current one white, the others white at 40%
        // over black, and black between them (no filled bar).
        const QList<QWidget*> dots = infographic->indicators()->findChildren<QWidget*>(QStringLiteral("paginationDot"));
        ASSERT_EQ(dots.size(), 3);
        for (int i = 0; i < dots.size(); ++i) {
            const QColor centre = slideExamplePixel(shot, navigator.get(), dots[i], dots[i]->rect().center());
            // White at 40% over black is 255 * 0.4 = 102 in each channel.
            const QColor expected = i == 0 ? QColor(255, 255, 255) : QColor(102, 102, 102);
            EXPECT_TRUE(slideExampleNear(centre, expected, 12)) << i << " " << centre.name().toStdString();
            // Samples just inside the left edge of the dot's widget at half height. A bar filling
            // the widget would be light here; the wider tolerance leaves room for a smoothed dot
            // edge.
            const QColor gap = slideExamplePixel(shot, navigator.get(), dots[i], QPoint(1, dots[i]->height() / 2));
            EXPECT_TRUE(slideExampleNear(gap, Qt::black, 24)) << i << " " << gap.name().toStdString();
        }
        EXPECT_LT(dots[0]->mapTo(infographic, QPoint()).x(), dots[1]->mapTo(infographic, QPoint()).x());
        // The page is popped and given time to leave, so the next snapshot shows the slide page
        // alone.
        WNavigatorUtils::safePop(infographic);
        advance(500);

        auto* slides = push(new SlideExamplePage);
        advance(16);
        ASSERT_TRUE(waitUntil([&] { return allLoaded(slides->images()); }));
        advance(16);
        EXPECT_FALSE(testsupport::writeSnapshot(navigator.get(), QStringLiteral("slide_example_") + mode).isNull());
        WNavigatorUtils::safePop(slides);
        advance(500);
    }
}
