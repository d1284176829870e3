// The image preview: paging by drag, flick and touchpad scroll, zoom and pan, taps that close it,
// deleting and sharing the shown image, the fallback of a refused picture, and its looks.
#include "src_views_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_share_utils.h"
#include "sources/details/image_preview_gallery.h"
#include "sources/details/image_preview_page.h"
#include "sources/views/source_details.h"
#include "support/manual_clock.h"
#include "support/navigator_taps.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/w_blur_container.h"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPointingDevice>

using namespace sourcestest;
using namespace NoteSourceModelExtension;

namespace {

class ImagePreviewPageTest : public SrcViewsFixture {
protected:
    void SetUp() override
    {
        SrcViewsFixture::SetUp();
        WShareUtils::instance().resetForTesting();
        shareSheet = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(shareSheet);
    }
    void TearDown() override
    {
        WPlatformServices::setShareSheet(nullptr);
        WShareUtils::instance().resetForTesting();
        SrcViewsFixture::TearDown();
    }

    QList<ImageItem> items(int count, qint64 id = 720)
    {
        return SourceDetailsRules::previewItems(lazySourceImages(image(id, count)));
    }
    ImagePreviewPage* open(QList<ImageItem> list, int initial, bool deletable = true,
        ImagePreviewPage::OnDelete onDelete = {})
    {
        auto* preview = new ImagePreviewPage(std::move(list), initial, deletable, std::move(onDelete));
        shown = watch(WNavigatorUtils::showDialog(nav, preview, { .useSafeArea = false }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return preview->currentImage() != nullptr; }));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return preview;
    }
    bool isOpen() const { return top<ImagePreviewPage>() != nullptr; }

    // A press, moves and a release along x, `ms` apart, as the window would deliver them.
    static void drag(QWidget* view, QPointF from, QList<double> xs, qint64 stepMs, qint64 startMs = 1000)
    {
        qint64 time = startMs;
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            event.setTimestamp(quint64(time));
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QPointF at = from;
        for (double x : xs) {
            time += stepMs;
            at = QPointF(x, from.y());
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
        time += stepMs;
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    static void wheel(QWidget* view, QPoint pixels, QPoint angle, Qt::ScrollPhase phase,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent event(at, view->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, phase, false);
        QApplication::sendEvent(view, &event);
    }

    std::shared_ptr<WFakeShareSheet> shareSheet;
    std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariant>>> shown;
};

} // namespace

TEST_F(ImagePreviewPageTest, SettleRulesAndImageBox)
{
    using Rules = ImagePreviewGalleryRules;
    struct Case {
        int start;
        double position;
        double velocity;
        int expected;
    };
    const QList<Case> cases {
        { 0, 0.3, 0, 0 }, // a short drag springs back
        { 0, 0.6, 0, 1 }, // past half a page
        { 1, 0.4, 0, 0 },
        { 1, 1.1, -0.5, 2 }, // a quick flick left, however short
        { 1, 0.95, 0.5, 0 }, // a quick flick right
        { 1, 2.9, 0, 2 }, // never more than one page
        { 2, 2.7, -1, 2 }, // nothing after the last page
        { 0, 0, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(Rules::settlePage(c.start, c.position, c.velocity, 3), c.expected);
    }

    // Full width, 75 % of the height, centred; zoomed about the centre and moved by the pan.
    const QSizeF view(1000, 800);
    EXPECT_EQ(Rules::fittedBox(view), QRectF(0, 100, 1000, 600));
    EXPECT_EQ(Rules::imageRect(view, 2, QPointF(100, 0)), QRectF(-400, -200, 2000, 1200));
    // Panning stops where an edge of the zoomed picture would come inside the view.
    EXPECT_EQ(Rules::clampPan(view, 2, QPointF(900, 900)), QPointF(500, 200));
    EXPECT_EQ(Rules::clampPan(view, 2, QPointF(-900, -900)), QPointF(-500, -200));
    EXPECT_EQ(Rules::clampPan(view, 0.5, QPointF(50, 50)), QPointF(0, 0));
}

TEST_F(ImagePreviewPageTest, DragsAndFlicksTurnOnePageAndItsDot)
{
    testsupport::ManualClock clock;
    ImagePreviewPage* preview = open(items(3), 0);
    ImagePreviewGallery* gallery = preview->gallery();
    const double width = gallery->width();
    ASSERT_GT(width, 500);
    const double y = gallery->height() / 2.0;
    auto settle = [&] {
        clock.advance(std::chrono::milliseconds(ImagePreviewGallery::kSnapMs + 200));
        QApplication::processEvents();
    };

    // Slowly past half a page: the next page and its dot.
    drag(gallery, QPointF(width - 20, y), { width - 200, width / 2 - 40, 20 + width * 0.45 }, 200);
    settle();
    EXPECT_EQ(gallery->currentPage(), 1);
    EXPECT_DOUBLE_EQ(gallery->pagePosition(), 1);
    EXPECT_EQ(preview->currentIndex(), 1);
    EXPECT_EQ(preview->shownDot(), 1);
    EXPECT_EQ(preview->currentImage()->params().source, preview->items().at(1).url);
    EXPECT_TRUE(isOpen()); // a drag is no tap

    // A short slow drag springs back.
    drag(gallery, QPointF(width / 2, y), { width / 2 - 100, width / 2 - 200 }, 200);
    EXPECT_GT(gallery->pagePosition(), 1.1);
    settle();
    EXPECT_DOUBLE_EQ(gallery->pagePosition(), 1);
    EXPECT_EQ(preview->shownDot(), 1);

    // A quick flick of a few pixels turns the page.
    drag(gallery, QPointF(width / 2, y), { width / 2 - 30, width / 2 - 60 }, 10);
    settle();
    EXPECT_EQ(gallery->currentPage(), 2);
    EXPECT_EQ(preview->shownDot(), 2);
    // Back the other way.
    drag(gallery, QPointF(width / 2, y), { width / 2 + 30, width / 2 + 60 }, 10);
    settle();
    EXPECT_EQ(gallery->currentPage(), 1);

    // The arrow keys still turn pages.
    QTest::keyClick(preview, Qt::Key_Right);
    settle();
    EXPECT_EQ(preview->currentIndex(), 2);
    QTest::keyClick(preview, Qt::Key_Right); // nothing after the last
    settle();
    EXPECT_EQ(preview->currentIndex(), 2);
    QTest::keyClick(preview, Qt::Key_Left);
    settle();
    EXPECT_EQ(preview->currentIndex(), 1);
    EXPECT_TRUE(isOpen());
}

TEST_F(ImagePreviewPageTest, TouchpadScrollTurnsPages)
{
    testsupport::ManualClock clock;
    ImagePreviewPage* preview = open(items(3), 1);
    ImagePreviewGallery* gallery = preview->gallery();
    const int width = gallery->width();

    // A two-finger swipe with phases: settles when the fingers lift.
    wheel(gallery, {}, {}, Qt::ScrollBegin);
    wheel(gallery, QPoint(-width / 3, 0), QPoint(-width / 3, 0), Qt::ScrollUpdate);
    wheel(gallery, QPoint(-width / 4, 0), QPoint(-width / 4, 0), Qt::ScrollUpdate);
    EXPECT_NEAR(gallery->pagePosition(), 1 + 7.0 / 12, 0.01);
    wheel(gallery, {}, {}, Qt::ScrollEnd);
    wheel(gallery, QPoint(-40, 0), QPoint(-40, 0), Qt::ScrollMomentum); // ignored while settling
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(gallery->currentPage(), 2);
    EXPECT_DOUBLE_EQ(gallery->pagePosition(), 2);

    // Without phases: settles after a quiet moment; a small scroll springs back.
    wheel(gallery, QPoint(width / 5, 0), QPoint(width / 5, 0), Qt::NoScrollPhase);
    EXPECT_NEAR(gallery->pagePosition(), 1.8, 0.01);
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_DOUBLE_EQ(gallery->pagePosition(), 2);
    wheel(gallery, QPoint(width / 3, 0), QPoint(width / 3, 0), Qt::NoScrollPhase);
    wheel(gallery, QPoint(width / 3, 0), QPoint(width / 3, 0), Qt::NoScrollPhase);
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(gallery->currentPage(), 1);
    EXPECT_EQ(preview->shownDot(), 1);
    // A vertical scroll does not page.
    wheel(gallery, QPoint(0, -300), QPoint(0, -300), Qt::NoScrollPhase);
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_DOUBLE_EQ(gallery->pagePosition(), 1);
}

TEST_F(ImagePreviewPageTest, ZoomStaysWithinItsLimitsAndPansWhileZoomed)
{
    testsupport::ManualClock clock;
    ImagePreviewPage* preview = open(items(3), 1);
    ImagePreviewGallery* gallery = preview->gallery();
    const QRect fitted = gallery->image(1)->geometry();
    EXPECT_EQ(fitted.width(), gallery->width());
    EXPECT_LE(fitted.height(), qCeil(gallery->window()->height() * 0.75));

    // Ctrl+wheel: in, then far out and far in to the limits.
    wheel(gallery, {}, QPoint(0, 480), Qt::NoScrollPhase, Qt::ControlModifier);
    EXPECT_NEAR(gallery->zoom(1), 2, 1e-9);
    EXPECT_NEAR(gallery->image(1)->width(), fitted.width() * 2.0, 1);
    for (int i = 0; i < 20; ++i)
        wheel(gallery, {}, QPoint(0, -480), Qt::NoScrollPhase, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(gallery->zoom(1), ImagePreviewGalleryRules::kMinZoom);
    for (int i = 0; i < 20; ++i)
        wheel(gallery, {}, QPoint(0, 480), Qt::NoScrollPhase, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(gallery->zoom(1), ImagePreviewGalleryRules::kMaxZoom);
    EXPECT_EQ(gallery->zoom(0), 1); // each page its own

    // The touchpad pinch and the pinch gesture, from 5 / 8.
    wheel(gallery, {}, QPoint(0, -480 * 3), Qt::NoScrollPhase, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(gallery->zoom(1), 5.0 / 8);
    const QPointF centre(gallery->width() / 2.0, gallery->height() / 2.0);
    for (int i = 0; i < 2; ++i) {
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
            gallery->mapToGlobal(centre), 0.5, QPointF());
        QApplication::sendEvent(gallery, &pinch);
    }
    EXPECT_NEAR(gallery->zoom(1), 5.0 / 8 * 2.25, 1e-9);
    {
        auto* gesture = new QPinchGesture;
        gesture->setChangeFlags(QPinchGesture::ScaleFactorChanged);
        gesture->setScaleFactor(2);
        gesture->setCenterPoint(gallery->mapToGlobal(centre));
        QGestureEvent event({ gesture });
        QApplication::sendEvent(gallery, &event);
        delete gesture;
    }
    EXPECT_NEAR(gallery->zoom(1), 5.0 / 8 * 4.5, 1e-9);

    // Zoomed in, a drag pans the picture instead of turning the page, and is no tap.
    const QPointF before = gallery->pan(1);
    const double y = gallery->height() / 2.0;
    drag(gallery, QPointF(400, y), { 380, 360, 340 }, 200);
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(gallery->currentPage(), 1);
    EXPECT_LT(gallery->pan(1).x(), before.x());
    EXPECT_TRUE(isOpen());
    // And the plain wheel pans too.
    const QPointF panned = gallery->pan(1);
    wheel(gallery, QPoint(10, 0), QPoint(10, 0), Qt::NoScrollPhase);
    EXPECT_EQ(gallery->pan(1).x(), panned.x() + 10);
    EXPECT_EQ(gallery->currentPage(), 1);
}

TEST_F(ImagePreviewPageTest, TapsOnTheGalleryOrTheBarClose)
{
    testsupport::ManualClock clock;
    // On the gallery.
    ImagePreviewPage* preview = open(items(2), 0);
    EXPECT_EQ(preview->childAt(preview->rect().center()), preview->gallery());
    testsupport::tapCentre(preview);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isOpen(); }));

    // A pinch during the press is no tap.
    preview = open(items(2), 0);
    ImagePreviewGallery* gallery = preview->gallery();
    const QPointF centre(gallery->width() / 2.0, gallery->height() / 2.0);
    QTest::mousePress(gallery, Qt::LeftButton, {}, centre.toPoint());
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
        gallery->mapToGlobal(centre), 0.2, QPointF());
    QApplication::sendEvent(gallery, &pinch);
    QTest::mouseRelease(gallery, Qt::LeftButton, {}, centre.toPoint());
    QApplication::processEvents();
    EXPECT_TRUE(isOpen());

    // On the bar beside its buttons; the share button keeps the page open.
    QTest::mouseClick(preview->shareButton(), Qt::LeftButton, {}, preview->shareButton()->rect().center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shareSheet->requests.empty(); }));
    EXPECT_TRUE(isOpen());
    QWidget* bar = preview->bar();
    // A drag across the bar is no tap, nor is a press of another button.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(isOpen());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isOpen(); }));
    clock.advance(std::chrono::milliseconds(WShareUtils::kDownloadedFileLifeMs)); // the share's end
}

TEST_F(ImagePreviewPageTest, ShareSendsTheShownImage)
{
    testsupport::ManualClock clock;
    const QList<ImageItem> list = items(3);
    ImagePreviewPage* preview = open(list, 0, false);
    EXPECT_EQ(preview->deleteButton(), nullptr);
    drag(preview->gallery(), QPointF(900, 300), { 700, 300, 100 }, 200);
    clock.advance(std::chrono::milliseconds(600));
    ASSERT_EQ(preview->currentIndex(), 1);
    auto sharing = watch(preview->handleShare());
    ASSERT_TRUE(settledTicking(sharing));
    ASSERT_EQ(shareSheet->requests.size(), 1u);
    EXPECT_EQ(shareSheet->requests[0].files, QStringList { list[1].url });
}

TEST_F(ImagePreviewPageTest, DeletionsKeepThePositionAndReportTheImage)
{
    struct Case {
        int count;
        int at;
        QList<int> deleted; // by the position in the original list
        int shownAfter; // original position of the image shown, -1 when the page closed
        int dotAfter;
    };
    const QList<Case> cases {
        { 1, 0, { 0 }, -1, -1 }, // the only image: the page closes, then reports it
        { 3, 2, { 2 }, 0, 0 }, // the third: back to the first, its dot lit
        { 3, 2, { 2, 0 }, 1, -1 }, // and again: the first goes, one image and no dots left
        { 3, 1, { 1 }, 2, 1 }, // the second: the former third, now second
    };
    const QList<ImageItem> all = items(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2, %3 deletions").arg(c.count).arg(c.at).arg(c.deleted.size()).toStdString());
        QList<ImageItem> reported;
        bool openAtReport = true;
        ImagePreviewPage* preview = open(all.mid(0, c.count), c.at, true, [&](const ImageItem& item) {
            reported << item;
            openAtReport = isOpen();
        });
        for (int i = 0; i < c.deleted.size(); ++i) {
            auto deleting = watch(preview->handleDelete());
            ASSERT_TRUE(answerAlert(true));
            ASSERT_TRUE(settled(deleting));
        }
        ASSERT_EQ(reported.size(), c.deleted.size());
        for (int i = 0; i < c.deleted.size(); ++i)
            EXPECT_EQ(reported[i].url, all[c.deleted[i]].url);
        if (c.shownAfter < 0) {
            EXPECT_FALSE(openAtReport);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !isOpen(); }));
            continue;
        }
        EXPECT_EQ(preview->currentImage()->params().source, all[c.shownAfter].url);
        EXPECT_EQ(preview->shownDot(), c.dotAfter);
        nav->pop();
        QApplication::processEvents();
    }

    // A cancelled question changes nothing and reports nothing.
    int reports = 0;
    ImagePreviewPage* preview = open(all, 1, true, [&](const ImageItem&) { ++reports; });
    auto deleting = watch(preview->handleDelete());
    ASSERT_TRUE(answerAlert(false));
    ASSERT_TRUE(settled(deleting));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(preview->items().size(), 3);
    EXPECT_EQ(preview->currentIndex(), 1);
}

TEST_F(ImagePreviewPageTest, ARefusedRemoteImageShowsItsFallback)
{
    const QList<ImageItem> local = items(1);
    ImageItem remote;
    remote.url = server.baseUrl() + QStringLiteral("/images/missing.png");
    remote.cached = false;
    remote.fallbackUrl = local[0].url;
    ImagePreviewPage* preview = open({ remote }, 0);
    WImage* shown = preview->currentImage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown->state() == WImage::State::failed; }));
    ASSERT_NE(shown->fallbackImage(), nullptr);
    EXPECT_EQ(shown->fallbackImage()->params().source, local[0].url);
}

TEST_F(ImagePreviewPageTest, Snapshots)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(900, 700));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // A notebook's source page beneath.
        SourceDetails* beneath = place(new SourceDetails(text(), notebook, QMarginsF(20, 0, 20, 0), {}, {}, 0));

        ImagePreviewPage* one = open(items(1, 730), 0);
        EXPECT_EQ(one->dots(), nullptr);
        EXPECT_EQ(one->backdrop()->geometry(), one->rect());
        testsupport::writeSnapshot(root.get(), QStringLiteral("image_preview_one") + suffix);
        EXPECT_EQ(one->backdrop()->lastBackdrop(), WBlurContainer::Backdrop::blurred);
        nav->pop();
        QApplication::processEvents();

        ImagePreviewPage* three = open(items(3, 731), 1);
        ASSERT_NE(three->dots(), nullptr);
        // The dots sit 16 h above the bottom edge.
        EXPECT_EQ(three->dots()->geometry().bottom() + 1, three->height() - qRound(16_h));
        ImagePreviewGallery* gallery = three->gallery();
        gallery->zoomBy(1.2, QPointF(gallery->width() / 2.0, gallery->height() / 2.0));
        QApplication::processEvents();
        testsupport::writeSnapshot(root.get(), QStringLiteral("image_preview_three_zoomed") + suffix);
        nav->pop();
        QApplication::processEvents();
        delete beneath;
    }
}
