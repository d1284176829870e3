/*
 * Renders one page of layout widgets and buttons and writes it as a picture, once in the light
 * theme and once in the dark. buildPage reads the colours and text styles in force when it is
 * called, so the test sets the theme first and builds a new page on each pass. It also hands back
 * one button, which the test holds down while the picture is taken. Apart from that button's
 * state, the test itself checks only that an image came out and that its corner has the theme's
 * background colour.
 */
#include "theme_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "support/snapshot.h"
#include "ui_kit/widgets/w_blur_container.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_li.h"
#include "ui_kit/widgets/w_list_view.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// A backdrop of stripes in four colours, for the blur to soften.
class Stripes : public QWidget {
protected:
    // Stripes of 14 pixels cover the whole width, and the index modulo 4 repeats the colours every
    // 56 pixels. The last stripe may reach past the edge, where the painter clips it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor colors[] = { 0xFFEB4D3D, 0xFF588BFB, 0xFFEBA907, 0xFF34C759 };
        for (int x = 0, i = 0; x < width(); x += 14, ++i)
            p.fillRect(x, 0, 14, height(), colors[i % 4]);
    }
};

// Sets the style on the text itself, so the default style applied to the page only fills in what
// this one leaves unset.
WText* label(const QString& text, const WTextStyle& style)
{
    return new WText(text, { .style = style });
}

WContainer* chip(WColor color, double size = 28)
{
    return new WContainer({ .size = size, .radius = 6, .color = color });
}

// A page of the layout primitives and the plain button in the theme in force.
// `pressed` is filled with the button to hold down before the picture.
QWidget* buildPage(WContainer** pressed)
{
    // Both references are taken from the current theme, so a page built before a theme change
    // would carry the old colours.
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    // One shadow falls downwards and the other up and to the left in the brand colour, so the
    // picture shows whether both are drawn.
    const WShadowList twoShadows = {
        { 0x33000000, QPointF(0, 6), 18, 0 },
        { wWithOpacity(c.brand, 0.6), QPointF(-6, -4), 8, 2 },
    };

    // One box for each kind of decoration: plain fill, gradient, border, shadows and fully rounded
    // ends. The row takes 4 * 88 + 96 + 4 * 24 = 544, which fits the 720 wide page less its 24 of
    // padding on each side.
    auto* boxes = new WRow(
        {
            new WContainer({ .child = label("fill", t.titleSmall),
                .size = 88,
                .radius = 12,
                .color = c.neutral4,
                .center = true }),
            new WContainer({ .child = label("gradient", t.titleSmall.copyWith({ .color = c.neutral9 })),
                .size = 88,
                .radius = 12,
                .gradient = myGradient().primary,
                .center = true }),
            new WContainer({ .child = label("border", t.titleSmall),
                .size = 88,
                .radius = 12,
                .borderWidth = 2,
                .borderColor = c.brand,
                .center = true }),
            new WContainer({ .child = label("shadows", t.titleSmall),
                .size = 88,
                .radius = 12,
                .color = c.neutral9,
                .boxShadow = twoShadows,
                .center = true }),
            new WContainer({ .child = label("pill", t.titleSmall.copyWith({ .color = WColors::white })),
                .width = 96,
                .height = 36,
                .radius = myRadius().full.radius,
                .color = c.blue,
                .center = true }),
        },
        { .gap = 24 });

    // The same chips with a gap down a column, a gap along a row, and no gap at all, side by side
    // for comparison.
    auto* gaps = new WRow(
        {
            WColumn::start(
                { label("column, gap 8", t.caption), chip(c.red, 20), chip(c.orange, 20), chip(c.purple, 20) },
                { .gap = 8 }),
            new WColumn({ label("row, gap 12", t.caption),
                            new WRow({ chip(c.red), chip(c.orange), chip(c.purple), chip(c.blue) }, { .gap = 12 }) },
                { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = 8 }),
            new WColumn(
                { label("row.end, no gap", t.caption), WRow::end({ chip(c.red), chip(c.orange), chip(c.purple) }) },
                { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = 8 }),
        },
        { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = 40 });

    // These texts set no style, so they show what the button and the page's default style give
    // them.
    auto buttonRow = [&](const QString& text) { return new WRow({ new WText(text) }); };
    const QMarginsF padding(16, 8, 16, 8);
    // Made apart from the row because the caller needs its pointer to press it.
    auto* held = new WButton(
        c.neutral4, buttonRow("Pressed"), true, [] {}, padding, 8);
    auto* buttons = new WRow(
        {
            new WButton(
                c.neutral4, buttonRow("Enabled"), true, [] {}, padding, 8),
            held,
            new WButton(
                c.neutral4, buttonRow("Disabled"), false, [] {}, padding, 8),
            new WButton(
                wWithOpacity(c.brand, 0.2), buttonRow("Own style"), true, [] {}, padding, 8),
        },
        { .gap = 16 });
    *pressed = held;

    // Shrink-wrapped, so the list builds all its items at once and sizes itself to them. The
    // builder gets the colour theme by reference, which is why that has to outlive the calls to
    // the builder.
    auto* list = new WListView<QString>(
        [&c](const QString& item, int, const QList<QString>&) -> QWidget* {
            return new WContainer({ .child = new WText(item),
                .radius = 14,
                .color = c.neutral5,
                .padding = QMarginsF(12, 6, 12, 6),
                .center = true });
        },
        { "Alpha", "Beta", "Gamma", "Delta", "Epsilon" },
        { .scrollDirection = Qt::Horizontal, .shrinkWrap = true, .gap = 10 });
    // The list scrolls sideways, so its height is set here to keep it one line of chips tall.
    list->setFixedHeight(32);

    auto* bullets = WColumn::start(
        {
            new WLi({ .text = "A bullet in mainbodyMedium", .style = t.mainbodyMedium }),
            new WLi({ .text = "Another, with a wider gap", .style = t.mainbodyMedium, .gap = 16 }),
        },
        { .gap = 4 });

    auto* stripes = new Stripes;
    stripes->setFixedSize(360, 90);
    // The blur lies over the stripes as their child. Stripes has no layout, so the position is set
    // by hand: (360 - 180) / 2 = 90 and (90 - 60) / 2 = 15 centre it and leave sharp stripes
    // around it to compare with.
    auto* blur = new WBlurContainer(
        new WContainer(
            { .child = label("blurred backdrop", t.titleMedium), .padding = QMarginsF(12, 8, 12, 8), .center = true }),
        stripes);
    blur->setGeometry(90, 15, 180, 60);

    auto* page = new WContainer({ .child = WColumn::start(
                                      {
                                          label("Layout primitives", t.headingMedium),
                                          boxes,
                                          gaps,
                                          label("Plain button", t.headingSmall),
                                          buttons,
                                          list,
                                          bullets,
                                          stripes,
                                      },
                                      { .gap = 20 }),
        .color = c.background,
        .padding = QMarginsF(24, 24, 24, 24),
        .center = false });
    // What the app's root gives every text that sets no style of its own.
    WDefaultTextStyle::apply(page, t.mainbodyMedium);
    // The caller owns the page. The button handed out through `pressed` belongs to it and is gone
    // once the page is deleted.
    return page;
}

class LayoutSnapshotTest : public ThemeTest { };

} // namespace

TEST_F(LayoutSnapshotTest, PrimitivesAndButtonsInLightAndDark)
{
    AppTheme::instance().init(true);
    for (const bool dark : { false, true }) {
        // Declared before the page, so it is destroyed after it: the page goes away while its
        // theme is still in force. The light pass needs no switcher.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        // Stops here if the theme didn't change, since the page would otherwise be built and saved
        // under the wrong name.
        ASSERT_EQ(isLightMode(), !dark);

        WContainer* held = nullptr;
        std::unique_ptr<QWidget> page(buildPage(&held));
        page->resize(720, 640);
        page->setAttribute(Qt::WA_DontShowOnScreen, true);
        page->show();
        // Only a press, with the release left until after the picture, so that the button is drawn
        // in its pressed state.
        QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
        ASSERT_TRUE(held->isPressed());

        const QString name = dark ? QStringLiteral("ui_kit_layout_dark") : QStringLiteral("ui_kit_layout_light");
        const QImage image = testsupport::writeSnapshot(page.get(), name);
        ASSERT_FALSE(image.isNull());
        const qreal dpr = image.devicePixelRatio();
        // The point (4, 4) lies within the page's padding of 24, where nothing but the background
        // is painted. The image is in device pixels, so the point is scaled: at a ratio of 2 it is
        // read at (8, 8).
        EXPECT_EQ(image.pixel(int(4 * dpr), int(4 * dpr)), myColorTheme().background.value()) << name.toStdString();
        // Ends the press while the button still exists, as the page is deleted at the end of this
        // pass.
        QTest::mouseRelease(held, Qt::LeftButton, {}, held->rect().center());
    }
}
