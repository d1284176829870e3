/*
 * Turns button parameters into WContainer settings, so each button here is a container with its
 * own look, content and tap handler. Apart from the plain icon box and the link button, a static
 * resolveLook() first works out sizes and colours from the theme and the caller's overrides, and
 * the constructor passes the result to the base. TButton, TCTAButton and TIconButton go through a
 * second constructor, which also keeps the look in the object. Looks are worked out at
 * construction, and nothing here resolves them again for a button that exists.
 */
#include "ui_kit/controls/t_button.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_launch_utils.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

namespace {

// The content under the look's text style and an icon style of its colour.
QWidget* tButtonContent(QWidget* child, const WTextStyle& style, WColor iconColor, std::optional<double> iconSize = {})
{
    // A button may come without content; the styles are then skipped and the container gets no
    // child.
    if (!child)
        return nullptr;
    WDefaultTextStyle::apply(child, style);
    WIconStyle::apply(child, { .size = iconSize, .color = iconColor });
    return child;
}

// Shared by TButton and TCTAButton, so their looks must carry everything that differs between the
// two. The press opacity is fixed at 1 here, where the icon buttons below use 0.4.
WContainer::Params tButtonBox(const TButtonLook& look, QWidget* child, std::function<void()> onTap)
{
    return WContainer::Params {
        .child = tButtonContent(child, look.textStyle, look.iconColor),
        .onTap = std::move(onTap),
        .width = look.width,
        .height = look.height,
        .radius = look.radius,
        .color = look.color,
        .gradient = look.gradient,
        .boxShadow = look.shadows,
        .borderWidth = look.borderWidth,
        .borderColor = look.borderColor,
        .padding = look.padding,
        .center = true,
        .pressedOpacity = 1,
    };
}

} // namespace

QString toString(TButtonTypes type)
{
    // The enum value is the index, so the names must follow the order of the enumerators, and a
    // new type needs its name at the matching place. Otherwise the wrong name is returned, or the
    // read runs past the array.
    static const char* names[]
        = { "mediumTag", "smallTag", "smallSolidButton", "mediumSolidButton", "largeSolidButton" };
    return QStringLiteral("TButtonTypes.") + QLatin1String(names[int(type)]);
}

QString toString(TCTAButtonTypes type)
{
    return QStringLiteral("TCTAButtonTypes.") + (type == TCTAButtonTypes::normal ? "normal" : "gradient");
}

QString toString(TIconButtonSize size)
{
    return QStringLiteral("TIconButtonSize.") + (size == TIconButtonSize::small ? "small" : "medium");
}

// Fills in the defaults of the type first, then lays the caller's values over them one by one. The
// gradient is handled last because it overrules any colour set before it.
TButtonLook TButton::resolveLook(const Params& p)
{
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    const WShadow& shadow = myShadow();
    TButtonLook look;
    // Used by the two tag types only; the solid buttons choose their text colour without regard to
    // `active`.
    const WColor tagText = p.active ? c.share0() : wWithOpacity(c.neutral1, 0.4);
    switch (p.type) {
    case TButtonTypes::mediumTag:
        look.padding = QMarginsF(10_w, 8_h, 10_w, 8_h);
        look.radius = 4_r;
        look.color = wWithOpacity(c.neutral1, p.active ? 0.3 : 0.1);
        look.textStyle = t.semiBold.copyWith({ .fontSize = 12_sp, .height = 1.3, .color = tagText });
        look.shadows = shadow.dropShadow2;
        break;
    case TButtonTypes::smallTag:
        look.padding = QMarginsF(6_w, 4_h, 6_w, 4_h);
        look.radius = 2_r;
        look.color = p.active ? wWithOpacity(c.neutral1, 0.3) : c.neutral7;
        look.textStyle
            = t.medium.copyWith({ .fontSize = 10.3_sp, .height = 1.3, .letterSpacing = -0.1, .color = tagText });
        break;
    case TButtonTypes::smallSolidButton:
        look.padding = QMarginsF(12_w, 6_h, 12_w, 6_h);
        look.radius = 999;
        look.color = c.neutral9;
        look.textStyle = t.textMedium.copyWith({ .color = c.neutral1 });
        break;
    case TButtonTypes::mediumSolidButton:
        look.padding = QMarginsF(16_w, 6_h, 16_w, 6_h);
        look.radius = 999;
        look.color = c.neutral5;
        look.textStyle = t.buttonMediumHighlight().copyWith({ .color = c.neutral1 });
        break;
    case TButtonTypes::largeSolidButton:
        look.padding = QMarginsF(32_w, 14_h, 32_w, 14_h);
        look.radius = 999;
        look.color = c.primary;
        look.textStyle = t.buttonLarge.copyWith({ .color = c.neutral9 });
        look.shadows = shadow.dropShadow1;
        break;
    }
    // Read before the overrides, none of which touch the text style, so icons keep the colour of
    // the label whatever background the caller chooses.
    look.iconColor = look.textStyle.color.value_or(c.neutral1);
    if (p.backgroundColor)
        look.color = p.backgroundColor;
    if (p.radius)
        look.radius = *p.radius;
    if (p.padding)
        look.padding = *p.padding;
    // The width switches the border on: a colour without a width is ignored, and a width without a
    // colour gives a transparent border.
    if (p.borderWidth) {
        look.borderWidth = p.borderWidth;
        look.borderColor = p.borderColor.value_or(WColors::transparent);
    }
    // Wins even over a background colour given by the caller: the colour is cleared, so the look
    // carries the gradient alone.
    if (p.useGradient) {
        look.gradient = myGradient().primary;
        look.color.reset();
    }
    return look;
}

TButton::TButton(Params params, QWidget* parent)
    : TButton(resolveLook(params), std::move(params), parent)
{ }

// Base classes are initialised before members, so m_buttonLook could not feed WContainer. The look
// therefore comes in as an argument and serves both.
TButton::TButton(const TButtonLook& look, Params params, QWidget* parent)
    : WContainer(tButtonBox(look, params.child, std::move(params.onTap)), parent)
    , m_buttonLook(look)
{ }

// Each value given by the caller beats the default of the type. With nothing given, the normal
// type has a radius of 3, the brand colour and no gradient, while the gradient type has 9999, no
// colour and the primary gradient.
TButtonLook TCTAButton::resolveLook(const Params& p)
{
    const WColorTheme& c = myColorTheme();
    const bool gradient = p.type == TCTAButtonTypes::gradient;
    TButtonLook look;
    look.radius = p.radius.value_or(gradient ? 9999 : 3_r);
    look.padding = p.padding.value_or(QMarginsF(40_w, 14_h, 40_w, 14_h));
    // A colour given for the gradient type stays in the look beside the gradient; TButton, by
    // contrast, clears it.
    if (p.backgroundColor)
        look.color = p.backgroundColor;
    else if (!gradient)
        look.color = c.brand;
    // A gradient given by the caller is used for the normal type too, and the brand colour chosen
    // above then remains set along with it.
    if (p.gradient)
        look.gradient = p.gradient;
    else if (gradient)
        look.gradient = myGradient().primary;
    look.textStyle = myTextTheme().buttonLarge.copyWith({ .color = c.neutral9 });
    look.iconColor = c.neutral9;
    look.width = p.width;
    look.height = p.height;
    // Same rule as in TButton: without a width the border colour has no effect.
    if (p.borderWidth) {
        look.borderWidth = p.borderWidth;
        look.borderColor = p.borderColor.value_or(WColors::transparent);
    }
    return look;
}

TCTAButton::TCTAButton(Params params, QWidget* parent)
    : TCTAButton(resolveLook(params), std::move(params), parent)
{ }

TCTAButton::TCTAButton(const TButtonLook& look, Params params, QWidget* parent)
    : WContainer(tButtonBox(look, params.child, std::move(params.onTap)), parent)
    , m_buttonLook(look)
{ }

// The default icons leave the same margin in both sizes: (32 - 20) / 2 = 6 and (34 - 22) / 2 = 6.
// An icon size from the caller changes the icon only, as the box follows from `size`, so a larger
// icon narrows that margin.
TIconButtonLook TIconButton::resolveLook(TIconButtonSize size, std::optional<double> iconSize)
{
    const WColorTheme& c = myColorTheme();
    if (size == TIconButtonSize::small)
        return { .box = 32_w, .iconSize = iconSize.value_or(20_w), .iconColor = c.neutral1, .fill = c.neutral9 };
    return {
        .box = 34_w, .iconSize = iconSize.value_or(22_w), .iconColor = wWithOpacity(c.neutral1, 0.8), .fill = c.neutral7
    };
}

TIconButton::TIconButton(Params params, QWidget* parent)
    : TIconButton(resolveLook(params.size, params.iconSize), std::move(params), parent)
{ }

// Without an icon the container has no child but keeps its fill, size and tap handler.
TIconButton::TIconButton(const TIconButtonLook& look, Params params, QWidget* parent)
    : WContainer(
        {
            .child = params.icon ? WIconStyle::apply(params.icon, { .size = look.iconSize, .color = look.iconColor })
                                 : nullptr,
            .onTap = std::move(params.onTap),
            .size = look.box,
            .radius = 999,
            .color = look.fill,
            .boxShadow = params.boxShadow,
            .center = true,
            .pressedOpacity = 0.4,
        },
        parent)
    , m_iconLook(look)
{ }

TButtonLook TTextButton::resolveLook()
{
    const WColorTheme& c = myColorTheme();
    TButtonLook look;
    look.radius = 999;
    look.color = theming(c.neutral5, wWithOpacity(c.neutral1, 0.1));
    look.padding = QMarginsF(16_w, 6_h, 16_w, 6_h);
    look.textStyle = wWithOpacity(myTextTheme().buttonMediumHighlight(), 0.8);
    // Follows the text colour after it was faded, so the look's icon colour is as faint as its
    // label.
    look.iconColor = look.textStyle.color.value_or(c.neutral1);
    return look;
}

TTextButton::TTextButton(const QString& text, std::function<void()> onTap, QWidget* parent)
    : WContainer(
        [&] {
            // The base needs several values of one look before any member exists, so a lambda run
            // in place resolves it once and builds the parameters from it. The look is not kept
            // afterwards.
            const TButtonLook look = resolveLook();
            return WContainer::Params {
                .child = new WText(text, { .style = look.textStyle }),
                .onTap = std::move(onTap),
                .radius = look.radius,
                .color = look.color,
                .padding = look.padding,
                .center = true,
                .pressedOpacity = 0.4,
            };
        }(),
        parent)
{ }

// Each field falls back on its own, so a caller who sets only the size still gets the 18-wide
// icon. With both defaults the margin around the icon is (34 - 18) / 2 = 8.
ActionButton::Look ActionButton::resolveLook(const Params& p)
{
    const WColorTheme& c = myColorTheme();
    return Look {
        .size = p.size.value_or(34_w),
        .iconSize = p.iconSize.value_or(18_w),
        .background = p.background.value_or(theming(c.neutral7, wWithOpacity(c.neutral1, 0.1))),
        .iconColor = p.iconColor.value_or(wWithOpacity(myColorTheme().neutral1, 0.8)),
    };
}

ActionButton::ActionButton(Params p, QWidget* parent)
    : WContainer(
        [&] {
            const Look look = resolveLook(p);
            auto* icon = new WIcon(p.icon, look.iconSize, look.iconColor);
            QWidget* child = icon;
            // The button centres its child, which would undo a move of the icon itself. The holder
            // is what gets centred, and the icon keeps its offset inside it: (0, -2) draws it 2
            // higher without changing the button's size.
            if (!p.offset.isNull()) {
                // The icon moved within the button: a box as big as the icon, drawn shifted.
                child = new QWidget;
                child->setFixedSize(int(look.iconSize), int(look.iconSize));
                // Has to come before the move, since setParent() puts a widget back at (0, 0). It
                // also makes the holder the owner of the icon.
                icon->setParent(child);
                // toPoint() rounds to whole pixels: (0.4, -1.6) moves the icon by (0, -2).
                icon->move(p.offset.toPoint());
            }
            return WContainer::Params {
                .child = child,
                .onTap = std::move(p.onTap),
                .size = look.size,
                .radius = 999,
                .color = look.background,
                .center = true,
                .pressedOpacity = p.pressedOpacity,
            };
        }(),
        parent)
{ }

// Gives a small child a larger area for taps, without fill or shadow: a child 16 wide in the
// default 24 has 4 around it.
WIconButtonContainer::WIconButtonContainer(
    QWidget* child, std::function<void()> onTap, std::optional<double> size, QWidget* parent)
    : WContainer(
        {
            .child = child,
            .onTap = std::move(onTap),
            .size = size.value_or(24_w),
            .center = true,
            .pressedOpacity = 0.4,
        },
        parent)
{ }

LinkButton::LinkButton(const QString& url, bool clickable, std::optional<WColor> background, QWidget* parent)
    : WContainer(
        [&] {
            const WColorTheme& c = myColorTheme();
            // At a width of 200 the padding takes 32, the globe 18 and the gap 8, which leaves 142
            // for the address. A longer one is cut with an ellipsis and does not wrap, as the
            // height is fixed.
            auto* text = new WText(url,
                { .style = myTextTheme().mainbodyMedium,
                    .maxLines = 1,
                    .overflow = WTextOverflow::ellipsis,
                    .softWrap = false });
            auto* globe = new WIcon(QStringLiteral("globe"), 18_w, wWithOpacity(c.neutral1, 0.6));
            // Stays empty unless the link is clickable, and the container then receives no tap
            // handler.
            std::function<void()> open;
            if (clickable) {
                // `url` is a reference that may be gone by the time of a tap, so the handler holds
                // its own copy. The handler returns nothing and cannot await, hence the launch is
                // handed to spawn() as a coroutine.
                open = [url] {
                    spawn([url]() -> QCoro::Task<void> { co_await WLaunchUtils::tryLaunchExternalApplication(url); },
                        QStringLiteral("LinkButton"));
                };
            }
            return WContainer::Params {
                .child = WRow::center({ globe, wExpanded(text) }, { .mainAxisSize = WMainAxisSize::min, .gap = 8_w }),
                .onTap = std::move(open),
                .height = 40_h,
                .radius = 6,
                .color = background.value_or(c.neutral7),
                .padding = QMarginsF(16_w, 0, 16_w, 0),
                .center = true,
                .pressedOpacity = 1,
            };
        }(),
        parent)
{ }
