/*
 * Checks the box container from its parameters down to its pixels: how the look is resolved,
 * layout, taps by mouse and keyboard, painting, and shadows that reach past the parent. Most tests
 * show a small page offscreen, let pending events run so the shadow layers settle, then grab the
 * page and sample single pixels. The shadow tests compare the painter's output with a full blur
 * made in the test, bit for bit. The last one paints on a device that draws nothing and counts the
 * pictures it is handed.
 */
#include "kit/ui/w_keyboard_focus.h"
#include "support/offscreen.h"
#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_container_effect.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_shadow_layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using testsupport::showOffscreen;

// An opaque light grey: shadows darken it visibly, and it still differs from a white card.
constexpr QRgb kPage = 0xFFF0F0F0;

QImage containerPicture(QWidget* view)
{
    QApplication::processEvents(); // settles the shadow layers
    QImage image = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The pixels stay at device resolution and only the ratio is dropped. pixelAt() therefore
    // takes the scale from the view, not from the image.
    image.setDevicePixelRatio(1);
    return image;
}

// `at` is in the view's own units, and the image must be a grab of that same view. At a ratio of
// 2, (50, 78) reads pixel (100, 156).
QRgb pixelAt(const QImage& image, QWidget* view, QPoint at)
{
    const double dpr = view->devicePixelRatioF();
    return image.pixel(int(at.x() * dpr), int(at.y() * dpr));
}

} // namespace

TEST(LayoutContainerTest, LookIsResolvedFromTheParameters)
{
    const WLinearGradient gradient { { 0xFF000000, 0xFFFFFFFF }, QPointF(0, -1), QPointF(0, 1) };
    const WShadowList shadows { { 0x33000000, QPointF(0, 2), 8, 0 } };
    // The handler is never called here. Its presence alone makes the look tappable.
    auto tap = [] {};
    // Fields left out of a case keep their defaults on both sides, and the whole look is compared,
    // so a stray change in an unnamed field fails too. The child's insets are padding plus border
    // width per side: 4 + 1 = 5, 6 + 1 = 7, 8 + 1 = 9 and 10 + 1 = 11.
    const struct {
        const char* name;
        WContainer::Params params;
        WContainerLook expected;
    } cases[] = {
        { "size gives both sides", { .size = 24 }, { .width = 24, .height = 24 } },
        { "height wins over size", { .size = 24, .height = 40 }, { .width = 24, .height = 40 } },
        { "width alone", { .width = 10 }, { .width = 10 } },
        { "colour but no border width: no border", { .color = 0xFF112233, .borderColor = 0xFFFF0000 },
            { .color = 0xFF112233 } },
        { "border width without colour: transparent border", { .borderWidth = 2 },
            { .borderWidth = 2, .borderColor = WColors::transparent, .childInsets = QMarginsF(2, 2, 2, 2) } },
        { "the child sits inside padding and border",
            { .borderWidth = 1, .borderColor = 0xFFFF0000, .padding = QMarginsF(4, 6, 8, 10) },
            { .borderWidth = 1,
                .borderColor = 0xFFFF0000,
                .padding = QMarginsF(4, 6, 8, 10),
                .childInsets = QMarginsF(5, 7, 9, 11) } },
        { "radius, gradient, shadows and centring kept",
            { .radius = 12, .gradient = gradient, .boxShadow = shadows, .center = true },
            { .radius = 12, .gradient = gradient, .shadows = shadows, .center = true } },
        { "no tap handler: no press feedback whatever the opacity", { .pressedOpacity = 0.2 },
            { .tappable = false, .pressedOpacity = 1 } },
        { "a tap handler presses to 0.4", { .onTap = tap }, { .tappable = true, .pressedOpacity = 0.4 } },
        { "or to the opacity given", { .onTap = tap, .pressedOpacity = 0.7 },
            { .tappable = true, .pressedOpacity = 0.7 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WContainer::resolveLook(c.params), c.expected) << c.name;
}

TEST(LayoutContainerTest, SizeAndInsetsReachTheLayout)
{
    auto* child = new QWidget;
    WContainer sized({ .child = child, .size = 24, .height = 40, .padding = QMarginsF(2, 3, 4, 5) });
    showOffscreen(&sized, { 100, 100 });
    // The container keeps its own 24 x 40 although 100 x 100 was asked for when showing it.
    EXPECT_EQ(sized.size(), QSize(24, 40));
    // Width 24 - 2 - 4 = 18 and height 40 - 3 - 5 = 32.
    EXPECT_EQ(child->geometry(), QRect(2, 3, 18, 32)) << "the child fills the box inside the padding";

    auto* small = new QWidget;
    small->setFixedSize(10, 10);
    WContainer centred({ .child = small, .width = 50, .height = 30, .center = true });
    showOffscreen(&centred, { 50, 30 });
    // The spare room is split evenly: (50 - 10) / 2 = 20 across and (30 - 10) / 2 = 10 down. With
    // `center` the child keeps its own size instead of being stretched.
    EXPECT_EQ(small->geometry(), QRect(20, 10, 10, 10));
}

TEST(LayoutContainerTest, PressFadesAndReleaseInsideTapsOnce)
{
    int taps = 0;
    WContainer container({ .onTap = [&] { ++taps; }, .width = 80, .height = 40, .color = 0xFF3366FF });
    showOffscreen(&container, { 80, 40 });
    EXPECT_EQ(container.graphicsEffect(), nullptr) << "no effect while idle and without shadows";

    QTest::mousePress(&container, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(container.isPressed());
    EXPECT_DOUBLE_EQ(container.contentOpacity(), 0.4);
    // The effect appears with the press, so it has to be fetched again here and not kept from the
    // idle check above.
    auto* effect = qobject_cast<WContainerEffect*>(container.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_EQ(taps, 0) << "a press alone is no tap";

    QTest::mouseRelease(&container, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(container.isPressed());
    EXPECT_DOUBLE_EQ(container.contentOpacity(), 1.0);

    // Sliding off lifts the press and a release outside does not tap.
    QTest::mousePress(&container, Qt::LeftButton, {}, QPoint(10, 10));
    // The move is built by hand so that it reports the left button as held while no button caused
    // the event, which is how Qt describes a drag. x = 120 lies outside the 80 wide box.
    QMouseEvent away(QEvent::MouseMove, QPointF(120, 10), container.mapToGlobal(QPointF(120, 10)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the container, as Qt does during a drag, when the pressed widget keeps
    // receiving moves from outside its bounds.
    QApplication::sendEvent(&container, &away);
    EXPECT_FALSE(container.isPressed());
    QMouseEvent back(QEvent::MouseMove, QPointF(30, 10), container.mapToGlobal(QPointF(30, 10)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&container, &back);
    EXPECT_TRUE(container.isPressed()) << "sliding back presses again";
    // The press has to be lifted again before the release, since sliding back has just renewed it.
    QApplication::sendEvent(&container, &away);
    QTest::mouseRelease(&container, Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_EQ(taps, 1);

    // Other buttons do nothing.
    QTest::mouseClick(&container, Qt::RightButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps, 1);

    // The handler does nothing but must be there: without one, the opacity given would be ignored.
    WContainer custom({ .onTap = [] {}, .size = 20, .pressedOpacity = 0.7 });
    showOffscreen(&custom, { 20, 20 });
    QTest::mousePress(&custom, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(custom.contentOpacity(), 0.7);
    QTest::mouseRelease(&custom, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(LayoutContainerTest, WithoutTapHandlerTapsGoToTheViewBeneath)
{
    int outerTaps = 0;
    // The low opacity is deliberate: if the inner box reacted to the press at all, its content
    // would drop to 0.1.
    auto* inner = new WContainer({ .size = 30, .color = 0xFF00FF00, .pressedOpacity = 0.1 });
    WContainer outer({ .child = inner, .onTap = [&] { ++outerTaps; }, .size = 60, .center = true });
    showOffscreen(&outer, { 60, 60 });

    // The event goes to the inner box, which leaves it unaccepted, and Qt then offers it to the
    // parent. (15, 15) in the inner box is (30, 30) in the outer one.
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_FALSE(inner->isPressed());
    EXPECT_DOUBLE_EQ(inner->contentOpacity(), 1.0);
    EXPECT_TRUE(outer.isPressed()) << "the press went on to the tappable container";
    // The release has to travel up the same way, or the outer box would stay pressed and never
    // count its tap.
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(outerTaps, 1);
}

TEST(LayoutContainerTest, ATappableBoxIsAKeyboardControlAndAPlainOneIsNot)
{
    int taps = 0;
    auto* plain = new QWidget;
    auto* box = new WContainer({ .child = plain, .onTap = [&] { ++taps; }, .size = 40, .radius = 8 });
    // The frame has no tap handler, so it stays out of the Tab order even though it holds a box
    // that is in it.
    WContainer frame({ .child = box, .size = 60, .center = true });
    showOffscreen(&frame, { 60, 60 });
    EXPECT_EQ(box->focusPolicy(), Qt::TabFocus) << "a Tab reaches it, a click does not take the focus";
    EXPECT_EQ(frame.focusPolicy(), Qt::NoFocus);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Space);
    // Enter on the number pad arrives with the keypad modifier set, so that modifier must not
    // block the tap, whereas Shift below does.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(taps, 3);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(taps, 3);
    // The focus mark takes the box's corners.
    EXPECT_DOUBLE_EQ(WKeyboardFocus::radiusOf(box), 8);
}

TEST(LayoutContainerTest, FailingTapHandlerStaysInside)
{
    // An exception must not travel through Qt's event delivery. The container has to catch it and
    // still lift the press, or the box would stay faded after the failed tap.
    WContainer container({ .onTap = [] { throw std::runtime_error("boom"); }, .size = 20 });
    showOffscreen(&container, { 20, 20 });
    QTest::mouseClick(&container, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(container.isPressed());
}

TEST(LayoutContainerTest, PaintsFillBorderAndPillCorners)
{
    // The column stacks the boxes from the top left without gaps: the pill at y 0 to 36, the
    // bordered box at 36 to 76 and the circle at 76 to 116. The sample points below rely on these
    // heights.
    WContainer page(
        { .child = new WColumn(
              {
                  new WContainer({ .width = 96, .height = 36, .radius = 99999, .color = 0xFF0000FF }),
                  new WContainer({ .width = 40, .height = 40, .borderWidth = 4, .borderColor = 0xFFFF0000 }),
                  new WContainer({ .width = 40, .height = 40, .radius = 20, .color = 0xFF00FF00 }),
              },
              { .crossAxisAlignment = WCrossAxisAlignment::start }),
            .color = kPage });
    showOffscreen(&page, { 120, 140 });
    const QImage image = containerPicture(&page);
    auto at = [&](int x, int y) { return pixelAt(image, &page, { x, y }); };

    // A radius past half the height gives a pill: (6, 8) is inside it, though
    // outside an ellipse of the same box.
    EXPECT_EQ(at(48, 18), 0xFF0000FFu);
    // The pill's corner radius is limited to 18, with its centre at (18, 18). The point is 12
    // across and 10 down from there, a distance of 15.6, so it is inside. For the ellipse, (42 /
    // 48)² + (10 / 18)² is about 1.07, just outside.
    EXPECT_EQ(at(6, 8), 0xFF0000FFu);
    EXPECT_EQ(at(1, 1), kPage) << "rounded corner";
    // The border lies inside the box; the middle stays unfilled.
    EXPECT_EQ(at(1, 38), 0xFFFF0000u);
    // The right border covers x 36 to 40, so 38 lies in its middle.
    EXPECT_EQ(at(38, 56), 0xFFFF0000u);
    EXPECT_EQ(at(20, 56), kPage);
    // A circle: the centre filled, the corner not.
    EXPECT_EQ(at(20, 96), 0xFF00FF00u);
    // The circle's centre is (20, 96). This point is 18 away both ways, a distance of about 25.5
    // against a radius of 20.
    EXPECT_EQ(at(2, 78), kPage);
}

TEST(LayoutContainerTest, ShadowsReachPastTightParents)
{
    // The image cache is shared by the whole process, so it is emptied first. Otherwise shadows
    // from earlier tests would spoil the count below.
    WBoxShadowPainter::clearCache();
    const WShadowList shadows = {
        { 0xFF000000, QPointF(0, 12), 6, 0 },
        { 0xFFFF0000, QPointF(-12, 0), 6, 0 },
    };
    auto* card = new WContainer({ .size = 40, .color = 0xFFFFFFFF, .boxShadow = shadows });
    // The row is exactly as big as the card, so it clips whatever the card
    // draws outside itself.
    auto* row = new WRow({ card });
    // 30 of padding on each side puts the card at 30 to 70 both ways on the 100 x 100 page.
    WContainer page({ .child = row, .color = kPage, .padding = QMarginsF(30, 30, 30, 30) });
    showOffscreen(&page, { 100, 100 });
    const QImage image = containerPicture(&page);
    auto at = [&](int x, int y) { return QColor(pixelAt(image, &page, { x, y })); };

    ASSERT_EQ(row->geometry(), QRect(30, 30, 40, 40));
    EXPECT_EQ(at(50, 50).rgb(), 0xFFFFFFFF) << "the card itself";
    // 8 below the card's edge at 70 but still 4 inside the shadow's own edge, which the offset
    // moves to 82. The point is thus dark, yet outside the tight row. The red shadow is sampled
    // the same way on the left.
    const QColor below = at(50, 78);
    EXPECT_LT(below.lightness(), 150) << "the black shadow below the row";
    const QColor left = at(22, 50);
    EXPECT_GT(left.red(), 150);
    EXPECT_LT(left.green(), 120) << "the red shadow left of the row";
    EXPECT_EQ(at(95, 5).rgb(), kPage) << "far from the card";

    // Unlike a plain box, one with shadows carries its effect even while idle.
    ASSERT_NE(card->graphicsEffect(), nullptr);
    const int cached = WBoxShadowPainter::cachedImageCount();
    EXPECT_EQ(cached, 2) << "one image per shadow";
    containerPicture(&page);
    EXPECT_EQ(WBoxShadowPainter::cachedImageCount(), cached) << "a repaint blurs nothing new";

    // Pressing fades the shadows with the box.
    auto* tappable = new WContainer({ .onTap = [] {}, .size = 40, .color = 0xFFFFFFFF, .boxShadow = shadows });
    WContainer page2({ .child = new WRow({ tappable }), .color = kPage, .padding = QMarginsF(30, 30, 30, 30) });
    showOffscreen(&page2, { 100, 100 });
    // The idle picture must be taken before the press, since the comparison is between the same
    // pixel in both states.
    const QColor idle(pixelAt(containerPicture(&page2), &page2, { 50, 78 }));
    QTest::mousePress(tappable, Qt::LeftButton, {}, QPoint(20, 20));
    const QColor pressed(pixelAt(containerPicture(&page2), &page2, { 50, 78 }));
    // At an opacity of 0.4 more of the light page shows through the black shadow, so the pixel
    // gets lighter. A shadow left at full strength would not change.
    EXPECT_GT(pressed.lightness(), idle.lightness() + 30);
    QTest::mouseRelease(tappable, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST(LayoutContainerTest, TheFirstPictureOfAShownPageHoldsTheShadowsPastTightParents)
{
    const WShadowList shadows = { { 0xFF000000, QPointF(0, 12), 6, 0 } };
    auto* card = new WContainer({ .size = 40, .color = 0xFFFFFFFF, .boxShadow = shadows });
    WContainer page({ .child = new WRow({ card }), .color = kPage, .padding = QMarginsF(30, 30, 30, 30) });
    page.resize(100, 100);
    // The page counts as shown without appearing on screen. It is set up by hand here because the
    // picture must be taken before any events are processed.
    page.setAttribute(Qt::WA_DontShowOnScreen, true);
    page.show();
    // Drawn before the event loop has run once, as a window's first frame is.
    QImage first = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    first.setDevicePixelRatio(1);
    EXPECT_LT(QColor(pixelAt(first, &page, { 50, 78 })).lightness(), 150) << "the shadow below the row";
    // containerPicture() runs the event loop first, so this compares the very first paint with the
    // settled one. A difference would be a visible jump after the first frame.
    EXPECT_EQ(first, containerPicture(&page)) << "the settled page looks the same";
}

TEST(LayoutContainerTest, ShadowLayerFollowsTheContainer)
{
    const WShadowList shadows = { { 0xFF000000, QPointF(0, 10), 4, 0 } };
    auto* card = new WContainer({ .size = 20, .boxShadow = shadows });
    auto* row = new WRow({ card });
    auto page = std::make_unique<WContainer>(
        WContainer::Params { .child = row, .color = kPage, .padding = QMarginsF(20, 20, 20, 20) });
    showOffscreen(page.get(), { 80, 80 });
    // The layer is settled in the event loop, so it is looked up only after pending events have
    // run.
    QApplication::processEvents();
    // The search covers direct children only, so a layer placed in the row would not be found.
    auto* layer = page->findChild<WShadowLayer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(layer, nullptr) << "the page holds the shadow, the row does not";
    EXPECT_EQ(layer->containerCount(), 1);
    EXPECT_EQ(layer->geometry(), page->rect());

    // No events run between the deletion and the check: the layer must drop the container at once,
    // or its next paint would use a dangling pointer.
    delete card;
    EXPECT_EQ(layer->containerCount(), 0) << "a deleted container leaves the layer";

    // A parent big enough for the shadow needs no layer.
    auto* roomy = new WContainer({ .size = 10, .boxShadow = shadows });
    // The centred box has 25 free on each side. Its shadow reaches about 19 down, the offset of 10
    // plus a blur margin of 9, so the holder does not clip it.
    WContainer holder({ .child = roomy, .size = 60, .center = true });
    showOffscreen(&holder, { 60, 60 });
    QApplication::processEvents();
    EXPECT_EQ(WShadowLayer::hostFor(roomy), nullptr);
}

namespace {

// A view that notes the device its paint lands on.
class PaintProbe : public QWidget {
public:
    PaintProbe() { setFixedSize(20, 20); }
    QPaintDevice* drawnOn = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The painter was opened on the widget, but Qt redirects it to the window's frame or to a
        // picture. The engine's device is the one the pixels really land on.
        drawnOn = painter.paintEngine()->paintDevice();
        painter.fillRect(rect(), QColor(0xFF2060C0));
    }
};

} // namespace

TEST(LayoutContainerTest, ASolidBoxIsDrawnStraightIntoItsWindowFrameAndLooksAsItsPicture)
{
    const WShadowList shadows = { { 0xFF000000, QPointF(0, 12), 6, 0 } };
    const struct {
        const char* name;
        WColor color;
        bool straight;
    } cases[] = {
        { "solid: straight into the frame", 0xFFFFFFFF, true },
        // Its content blends into a transparent picture first, as it always has.
        { "see-through: through a picture", 0x80FFFFFF, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* probe = new PaintProbe;
        auto* card = new WContainer(
            { .child = probe, .size = 40, .radius = 8, .color = c.color, .boxShadow = shadows, .center = true });
        WContainer page({ .child = new WRow({ card }), .color = kPage, .padding = QMarginsF(30, 30, 30, 30) });
        page.resize(100, 100);
        // Really shown, not merely grabbed: the question is what reaches the window's frame, and a
        // grab paints into a picture of its own.
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        // repaint() paints before it returns, so the probe's note belongs to this frame.
        page.repaint();
        // The frame can be read as an image only when the window's backing store is one, hence the
        // checked cast.
        auto* frame = dynamic_cast<QImage*>(page.backingStore()->paintDevice());
        ASSERT_NE(frame, nullptr);
        // This has to come before containerPicture(), whose grab paints the probe again on another
        // device and overwrites the note.
        EXPECT_EQ(probe->drawnOn == frame, c.straight);

        // Drawn either way, the frame shows what the box's picture shows: the shadow below the
        // tight row, the box and its child in place (antialiased edges within a step or two).
        QImage shown = frame->convertToFormat(QImage::Format_ARGB32);
        shown.setDevicePixelRatio(1);
        const QImage picture = containerPicture(&page);
        ASSERT_EQ(shown.size(), picture.size());
        // The largest difference in any colour channel over the whole page, so one bad pixel is
        // enough to fail.
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a(shown.pixel(x, y));
                const QColor b(picture.pixel(x, y));
                worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                    std::abs(a.blue() - b.blue()) });
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_LT(QColor(pixelAt(picture, &page, { 50, 78 })).lightness(), 150) << "the shadow below the row";
        // The probe is 20 wide and centred in the card, so it covers 40 to 60 on the page and
        // hides the card's colour here.
        EXPECT_EQ(pixelAt(picture, &page, { 50, 50 }), 0xFF2060C0u) << "the child";
        page.hide();
    }
}

TEST(LayoutContainerTest, AShadowOfAnySizeIsTheBlurOfItsWholeBox)
{
    // The box blurred in full, as a shadow's picture has always been made.
    const auto blurredInFull = [](const QSizeF& box, double radius, const WBoxShadow& shadow, double dpr) {
        const QSizeF shape(box.width() + 2 * shadow.spreadRadius, box.height() + 2 * shadow.spreadRadius);
        // The corners grow with the spread but cannot pass half the shorter side, and a negative
        // spread cannot take them below zero.
        const double shapeRadius
            = std::clamp(radius + shadow.spreadRadius, 0.0, std::min(shape.width(), shape.height()) / 2);
        const double sigma = wShadowSigma(shadow.blurRadius);
        // Three sigma on every side leave room for the bell to fade out. For the 30 x 30 box with
        // a blur of 10, sigma is 6.2735, the pad is 19 and the image is 30 + 2 * 19 = 68 pixels
        // square.
        const double pad = std::ceil(3 * sigma);
        QImage image(int(std::ceil((shape.width() + 2 * pad) * dpr)), int(std::ceil((shape.height() + 2 * pad) * dpr)),
            QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(pad, pad), shape), shapeRadius, shapeRadius);
            p.fillPath(path, Qt::black);
        }
        // The image is in device pixels while sigma is in logical units, so sigma grows with the
        // ratio. Only alpha is blurred, and the colour is added afterwards.
        image = wGaussianBlurAlpha(image, sigma * dpr).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // SourceIn keeps the blurred alpha as a mask and replaces what is there with the shadow's
        // colour, so the colour's own alpha is multiplied by the mask.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), wPaintColor(shadow.color));
        return image;
    };
    const struct {
        QSizeF box;
        double radius;
        WBoxShadow shadow;
        double dpr;
    } cases[] = {
        { { 460, 151 }, 12, { 0x14000000, QPointF(0, 4), 16, 0 }, 1 },
        { { 459.5, 203.25 }, 12, { 0x0A000000, QPointF(0, 1), 3, 1 }, 1 },
        { { 1000, 37 }, 8, { 0x33000000, QPointF(0, 12), 6, 2 }, 1 },
        { { 320.75, 480.4 }, 16, { 0x40102030, QPointF(2, 2), 24, 0 }, 2 },
        // Too small to shorten: blurred whole anyway.
        { { 30, 30 }, 8, { 0x33000000, QPointF(0, 2), 10, 0 }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 blur %3 dpr %4")
                         .arg(c.box.width())
                         .arg(c.box.height())
                         .arg(c.shadow.blurRadius)
                         .arg(c.dpr)
                         .toStdString());
        // Makes sure the image is computed for this case and not handed out from the cache.
        WBoxShadowPainter::clearCache();
        const QImage made = WBoxShadowPainter::shadowImage(c.box, c.radius, c.shadow, c.dpr);
        const QImage whole = blurredInFull(c.box, c.radius, c.shadow, c.dpr);
        ASSERT_EQ(made.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x)
                differing += made.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(made.devicePixelRatio(), c.dpr);

        // Painted in pieces at a position off the pixel grid, the same pixels as the whole
        // picture drawn there: no seam between the pieces.
        const QRectF box(QPointF(80.25, 77.5), c.box);
        const QRectF bounds = WBoxShadowPainter::shadowBounds(box, c.shadow);
        const QSize canvas(int(std::ceil((bounds.right() + 10) * c.dpr)), int(std::ceil((bounds.bottom() + 10) * c.dpr)));
        const auto paintOn = [&](const std::function<void(QPainter&)>& draw) {
            QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(Qt::white);
            QPainter p(&image);
            draw(p);
            return image;
        };
        // The copy carries the device ratio so that it is drawn at its logical size. Without that,
        // the picture at ratio 2 would come out twice as large.
        QImage reference = whole;
        reference.setDevicePixelRatio(c.dpr);
        const QImage expected = paintOn([&](QPainter& p) { p.drawImage(bounds.topLeft(), reference); });
        const QImage painted
            = paintOn([&](QPainter& p) { WBoxShadowPainter::paint(p, box, c.radius, WShadowList { c.shadow }); });
        EXPECT_TRUE(painted == expected) << "pieces differ from the whole picture";

        // Painted a strip at a time (the frame past a tight parent, as the shadow layer does): the
        // same pixels within the strips.
        const QRegion frame = QRegion(bounds.toAlignedRect()) - box.toAlignedRect().adjusted(3, 3, -3, -3);
        const QImage expectedInFrame = paintOn([&](QPainter& p) {
            p.setClipRegion(frame);
            p.drawImage(bounds.topLeft(), reference);
        });
        // No clip is set here: paint() has to keep to the region by itself. The whole canvas is
        // compared, so a pixel drawn outside the strips fails as well.
        const QImage paintedInFrame = paintOn(
            [&](QPainter& p) { WBoxShadowPainter::paint(p, box, c.radius, WShadowList { c.shadow }, frame); });
        EXPECT_TRUE(paintedInFrame == expectedInFrame) << "strips differ from the whole picture";
    }
}

namespace {

// Counts the pictures drawn on it and draws nothing.
class ImageCountingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating operations the engine lacks, which could
    // change how many draw calls arrive.
    ImageCountingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    // Pixmaps and images are counted alike, so the count does not depend on which of the two the
    // painter uses.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++drawn; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++drawn; }
    Type type() const override { return QPaintEngine::User; }
    int drawn = 0;
};

class ImageCountingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        // Qt expects this ratio in fixed point, so it returns the scale factor itself, which
        // stands for 1. A plain 1 would be read as a ratio near zero.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    // Mutable because paintEngine() is const but must hand out a pointer Qt can modify.
    mutable ImageCountingEngine engine;
};

} // namespace

// A long shadow is drawn in nine pieces; painted a strip at a time, each strip draws only the
// pieces that reach into it, not all nine clipped away.
TEST(LayoutContainerTest, AShadowPaintedAStripAtATimeDrawsOnlyThePiecesItReaches)
{
    const QRectF box(100, 100, 300, 200);
    const WShadowList shadows { { 0x14000000, QPointF(0, 4), 16, 0 } };
    const QRectF bounds = WBoxShadowPainter::boundsWithShadows(box, shadows);
    const auto piecesDrawn = [&](const QRegion& area) {
        // A new device for each call starts the count at zero. The inner scope ends the painter
        // before the count is read.
        ImageCountingDevice device;
        {
            QPainter painter(&device);
            WBoxShadowPainter::paint(painter, box, 12, shadows, area);
        }
        return device.engine.drawn;
    };
    // An empty region means no restriction, not an empty area, so all nine pieces are drawn.
    EXPECT_EQ(piecesDrawn(QRegion()), 9);
    // A corner of the shadow: its corner piece only.
    EXPECT_EQ(piecesDrawn(QRegion(bounds.toAlignedRect().topLeft().x(), bounds.toAlignedRect().topLeft().y(), 4, 4)), 1);
    // The band above the box: the three top pieces.
    EXPECT_EQ(piecesDrawn(QRect(QPoint(int(bounds.left()), int(bounds.top())), QPoint(int(bounds.right()), 90))), 3);
}
