/*
 * Draws a page with the library's controls in many of their states, once in light and once in dark
 * mode, and writes a picture of each. The page is built by one function that reads the current
 * theme, so the mode has to be set first and the whole tree is made anew for each round. The UI
 * clock is switched to manual, which puts loading views and the popup menu at a known moment
 * before the picture is taken. Apart from the picture itself, the test checks that the menu is
 * open and that the page's background has the colour of the theme.
 */
#include "controls_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/snapshot.h"
#include "support/wait.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_image_views.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The loading views are given their colour as a QColor, while the theme hands out WColor.
QColor galleryQColor(WColor c)
{
    return c.toQColor();
}

WText* galleryLabel(const QString& text, const WTextStyle& style)
{
    return new WText(text, { .style = style });
}

// `rows` is a copy, so putting the title in front leaves the caller's list as it was. The title
// uses the text colour at half opacity to stand back from the controls under it.
QWidget* gallerySection(const QString& title, QList<QWidget*> rows)
{
    rows.prepend(galleryLabel(
        title, myTextTheme().titleSmall.copyWith({ .color = wWithOpacity(myColorTheme().neutral1, 0.5) })));
    return WColumn::start(rows, { .gap = 12 });
}

// With the minimum main axis size the row is as wide as its children and does not spread over the
// page.
QWidget* galleryRow(QList<QWidget*> children, double gap = 12)
{
    return new WRow(children, { .mainAxisSize = WMainAxisSize::min, .gap = gap });
}

// A panel as the global loading overlay draws its content.
QWidget* galleryOverlayPanel(QWidget* content)
{
    // The template argument of `theming` is spelled out because the two plain numbers would
    // otherwise be taken as integers and not as colours.
    return new WContainer({ .child = content,
        .width = 250,
        .height = 190,
        .radius = 8,
        .color = theming<WColor>(0xFFE9E9E9, 0xFF2C2C2E),
        .padding = QMarginsF(16, 16, 16, 16),
        .center = true });
}

// Paints a small picture and saves it in `dir`, so the gallery has a real file to load without a
// network. The returned path is good only as long as the directory exists.
QString galleryPicture(const QString& dir)
{
    // A QImage made from a size starts with undefined pixels; the gradient fill covers the full
    // rectangle before anything else is drawn.
    QImage image(240, 150, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 150);
    gradient.setColorAt(0, QColor(0xFF7FB3FF));
    gradient.setColorAt(1, QColor(0xFFB28DFF));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(170, 50), 28, 28);
    // Painting has to be finished before the image is saved, and the painter must let go of the
    // image before it is used elsewhere.
    painter.end();
    const QString path = dir + "/picture.png";
    image.save(path);
    return path;
}

// The root of the tree and the one control the test has to reach later. The menu sits in the
// page's header, so it goes when the page goes and must not be deleted separately.
struct Gallery {
    QWidget* page = nullptr;
    TPopupMenu* menu = nullptr;
};

// Builds the whole page with the colours and text styles in force at the time of the call. The
// result belongs to the caller, who hands the page to a navigator.
Gallery buildGallery(const QString& picture)
{
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    auto text = [](const QString& s) { return new WText(s); };
    // Gives the controls a handler to hold. Nothing is tapped while the picture is made, so it has
    // nothing to do.
    auto noop = [] {};

    // The tags appear both active and inactive, and the buttons that take a tap are given the
    // empty handler so that they are drawn in their usable state.
    auto* buttons = gallerySection("Buttons",
        {
            galleryRow({ new TButton({ .type = TButtonTypes::mediumTag, .child = text("Medium tag") }),
                new TButton({ .type = TButtonTypes::mediumTag, .child = text("Inactive"), .active = false }),
                new TButton({ .type = TButtonTypes::smallTag, .child = text("Small tag") }),
                new TButton({ .type = TButtonTypes::smallTag, .child = text("Inactive"), .active = false }),
                new TButton({ .type = TButtonTypes::smallSolidButton, .child = text("Small solid"), .onTap = noop }),
                new TButton({ .type = TButtonTypes::mediumSolidButton, .child = text("Medium solid"), .onTap = noop }),
                new TButton({ .type = TButtonTypes::largeSolidButton,
                    .child = text("Gradient"),
                    .onTap = noop,
                    .useGradient = true }) }),
            galleryRow(
                { new TButton({ .type = TButtonTypes::largeSolidButton, .child = text("Large solid"), .onTap = noop }),
                    new TCTAButton({ .type = TCTAButtonTypes::gradient, .child = text("Get started"), .onTap = noop }),
                    new TCTAButton({ .type = TCTAButtonTypes::normal, .child = text("Continue"), .onTap = noop }),
                    new TTextButton("Text button", noop) }),
            galleryRow({ new TIconButton({ .icon = new WIcon("plus"), .onTap = noop, .size = TIconButtonSize::small }),
                new TIconButton(
                    { .icon = new WIcon("square.and.arrow.up"), .onTap = noop, .size = TIconButtonSize::medium }),
                new ActionButton({ .icon = "mic", .onTap = noop }),
                new WIconButtonContainer(new WIcon("ellipsis.circle", 20, c.neutral1), noop, 28),
                new WButtonLegacy({ .data = QString("Legacy"), .onTap = noop }),
                new WButtonLegacy({ .data = QString("Legacy 140"), .onTap = noop, .width = 140 }),
                new WContainer({ .child = galleryRow({ new WAppleLogo(18, WColors::white),
                                                         galleryLabel("Sign in with Apple",
                                                             t.buttonMedium.copyWith({ .color = WColors::white })) },
                                     8),
                    .radius = 8,
                    .color = WColors::black,
                    .padding = QMarginsF(16, 10, 16, 10) }) }),
            new LinkButton("https://example.com/notes/shared/weekly-planning", true),
        });

    // Besides real symbols this section shows what happens without one: the path that does not
    // exist gives the placeholder box at the requested 56 by 40, and the last AppIcon has a name
    // outside the known set.
    auto* images = gallerySection("Images and icons",
        {
            galleryRow({ new WImage({ .source = "svgs/common/upload.svg", .size = 28, .color = c.neutral1 }),
                           new WImage({ .source = "svgs/common/youtube.svg", .size = 28, .color = WColor(0xFFFF0033) }),
                           new WImage({ .source = "svgs/common/gallery.svg", .size = 28, .color = c.blue }),
                           new WImage({ .source = "/missing/picture.png", .width = 56, .height = 40 }),
                           new WAvatar("文", 20, c.neutral5, std::nullopt, 18),
                           new WAvatar("AB", 8, wWithOpacity(c.brand, 0.2), std::nullopt, 14),
                           new AppIcon("pin", 20, c.neutral1), new AppIcon("unpin", 20, c.gold),
                           new AppIcon("delete", 20, c.red), new AppIcon("unknown", 20, c.neutral1),
                           new ImageWithOverlayContainer(12,
                               new WImage({ .source = picture, .width = 120, .height = 75, .fit = WBoxFit::cover })) },
                16),
        });

    QList<WOptionItem> options { optionItem("en", "English"), optionItem("ja", "日本語"), optionItem("de", "Deutsch") };
    auto* optionList = new TOptionList({ .selectedId = "ja", .items = options });
    // The inputs get fixed widths here and below, so their place in the picture does not depend on
    // how a row would share out its space.
    optionList->setFixedWidth(240);
    auto* select = new WOptionSelect("Summary length: Medium", noop, "chevron.up.chevron.down");
    select->setFixedWidth(260);
    auto* search = new TSearch({ .prefix = new WIcon("magnifyingglass") });
    search->setFixedWidth(240);
    auto* slider = new TSlider(
        620, [](double) {}, c.brand);
    slider->setFixedWidth(240);
    // The switch is shown on, off and disabled, the checkbox on, off and in a set size. The
    // callbacks ignore the new value.
    auto* toggles = gallerySection("Toggles and inputs",
        {
            galleryRow({ new TSwitch({ .value = true, .onChanged = [](bool) {} }),
                           new TSwitch({ .value = false, .onChanged = [](bool) {} }),
                           new TSwitch({ .value = true, .onChanged = [](bool) {}, .enabled = false }),
                           new TCheckbox({ .value = true, .onChanged = noop }),
                           new TCheckbox({ .value = false, .onChanged = noop }),
                           new TCheckbox({ .value = true, .onChanged = noop, .size = 18 }), slider },
                16),
            galleryRow({ search, select }, 16),
            optionList,
        });

    // The two points differ only in x, so the colours run horizontally from brand to purple.
    auto* gradientText = new GradientText(
        "Gradient heading", t.headingSmall, WLinearGradient { { c.brand, c.purple }, QPointF(-1, 0), QPointF(1, 0) });
    // Ignoring case, the term occurs four times in this text: in "Notes", "notebook", "note" and
    // "NOTE". The picture therefore shows matches at the start of a word, as a whole word and in
    // capitals.
    auto* highlight = new HighlightText({ .term = "note",
        .text = "Notes from the weekly notebook review: the note list now highlights every NOTE match.",
        .maxLines = 2,
        .textStyle = t.mainbodyMedium,
        .highlightStyle = WTextStyle {}.copyWith({ .fontWeight = 600, .color = c.brand }) });
    highlight->setFixedWidth(300);
    // The header builder captures nothing and looks the theme up itself, so the tile can call it
    // again after this function has returned. It receives the current state, which sets the
    // chevron's rotation, and the function that the header has to call when tapped.
    auto* tile = new MyExpansionTile(
        [](MyExpansionTile*, bool expanded, std::function<void()> toggle) -> QWidget* {
            auto* chevron = new RotatableWidget(new WIcon("chevron.down", 14, myColorTheme().neutral1), expanded);
            chevron->setFixedSize(14, 14);
            return new WContainer(
                { .child = galleryRow({ galleryLabel("Expandable section", myTextTheme().titleMedium), chevron }, 8),
                    .onTap = toggle });
        },
        galleryLabel("Its content, shown at full height.", t.mainbodyMedium), true);
    tile->setFixedWidth(240);
    auto* decorative = gallerySection(
        "Animated and decorative", { galleryRow({ gradientText, highlight, tile, new RotationIcon }, 24) });

    auto* customLoading = new WCustomLoading({ .title = QString("Uploading"),
        .description = QString("It may take a few minutes."),
        .showPercent = true,
        .percent = WStream<double>(),
        .color = galleryQColor(c.neutral1) });
    // The stream passed above is a default one that this test sends nothing through, so the bar is
    // set directly. A value of 0.45 leaves it visibly part filled.
    customLoading->progressBar()->setValue(0.45);
    auto* details = new WLoadingWithDetails(
        { .color = galleryQColor(c.neutral1), .size = 40, .description = "It may take up to 60 seconds." });
    auto* loading = gallerySection("Loading",
        { galleryRow({ new WLoading(6), new WLoading(10), new WLoading(14), new WLoading(14, galleryQColor(c.brand)),
                         galleryOverlayPanel(customLoading), galleryOverlayPanel(details) },
            20) });

    // The divider has a colour of its own in light mode and none in dark mode. A colour and
    // std::nullopt have different types, so `theming` is told to return an optional.
    auto* menu = new TPopupMenu(
        { .items = QList<WPopupMenuItem> { WPopupMenuItem::edit(), WPopupMenuItem::copy(),
              WPopupMenuItem::make("pinned", "Pinned", QString("star"), true), WPopupMenuItem::share(),
              WPopupMenuItem::folder(18),
              WPopupMenuItem::divider(theming<std::optional<WColor>>(wWithOpacity(c.neutral1, 0.1), std::nullopt)),
              WPopupMenuItem::deleteItem() },
            .iconColor = c.neutral1,
            .asIconButton = true,
            .size = 28 });
    // The menu opens over the free room right of the buttons.
    auto* header = new WRow({ galleryLabel("Controls", t.headingMedium), wExpanded(new QWidget), menu });
    // The expanded empty widget takes the free width between the label and the menu button, which
    // puts the button at the right end of these 790 pixels.
    header->setFixedWidth(790);

    auto* page = new WContainer(
        { .child = WColumn::start({ header, buttons, images, toggles, decorative, loading }, { .gap = 28 }),
            .color = c.background,
            .padding = QMarginsF(32, 28, 32, 28) });
    // Sets the text style for the finished tree, for the labels that were built without one.
    WDefaultTextStyle::apply(page, t.mainbodyMedium);
    return { page, menu };
}

class ControlsGallerySnapshotTest : public ControlsTest {
protected:
    // The clock is a single shared instance, so manual mode would carry over into later tests of
    // the same process. It is reset here and not at the end of the test, because a failing ASSERT
    // leaves the test body early.
    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        ControlsTest::TearDown();
    }
};

} // namespace

TEST_F(ControlsGallerySnapshotTest, EveryControlInLightAndDarkWithAnOpenMenu)
{
    // Removes its files when it is destroyed, so it has to live through both rounds, each of which
    // loads the picture again.
    QTemporaryDir dir;
    const QString picture = galleryPicture(dir.path());
    WNavigator::setAnimationsEnabled(false);
    // Set before the first view is built: from here on, time passes for the views only through
    // advance().
    WUiClock::instance().setManual(true);
    initKitResources();
    initDataResources();
    // The locale is loaded asynchronously, and the views must not be built before its texts are
    // there.
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    for (const bool dark : { false, true }) {
        // Created before the page, whose colours are read while it is built, and declared before
        // the navigator, so that the views are gone before the mode changes back.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = darkMode();
        const Gallery gallery = buildGallery(picture);
        auto navigator = std::make_unique<WNavigator>(gallery.page);
        // The window is at least 940 tall and grows with the page: a size hint of 1100 gives 1100,
        // one of 700 gives 940. That way a longer gallery is not cut off.
        navigator->resize(1180, std::max(940, gallery.page->sizeHint().height()));
        showOffscreen(navigator.get());
        // The loading views past their delays: the cancel pill and the details in place.
        WUiClock::instance().advance(7500);
        // Opened only after the page is shown and laid out, since the menu is placed relative to
        // its button.
        gallery.menu->open();
        // Adds no time, so the loading views stay at the moment reached above, but gives the clock
        // a tick for what the opening menu has just scheduled.
        WUiClock::instance().advance(0);
        ASSERT_TRUE(gallery.menu->isOpen());

        const QString name = dark ? "ui_kit_controls_dark" : "ui_kit_controls_light";
        const QImage image = testsupport::writeSnapshot(navigator.get(), name);
        ASSERT_FALSE(image.isNull());
        // QImage::pixel() counts device pixels, so the logical point (3, 3) has to be scaled; at a
        // ratio of 2 it is read at (6, 6). The point lies inside the page's padding of 32 and 28,
        // where only the background is drawn.
        const qreal dpr = image.devicePixelRatio();
        EXPECT_EQ(image.pixel(int(3 * dpr), int(3 * dpr)), myColorTheme().background.value()) << name.toStdString();
        // Destroys the page and its open menu while the mode is still set, then runs the events
        // this leaves behind before the next round begins.
        navigator.reset();
        QApplication::processEvents();
    }
}
