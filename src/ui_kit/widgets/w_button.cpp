/*
 * Builds a tappable box by mapping a resolved look onto WContainer's parameters. The public
 * constructor resolves the look, then delegates to the private one, which hands the parameters to
 * the base and stores the look. The theme is read before the base is built, so the stored look
 * does not follow a later theme change.
 */
#include "ui_kit/widgets/w_button.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"

namespace {

WContainer::Params containerParams(const WButtonLook& look, WRow* child, std::function<void()> onTap)
{
    // Stays empty for a look that is not tappable: the container then gets no callback and the
    // given onTap is dropped.
    std::function<void()> handler;
    if (look.tappable) {
        // Enabled always reacts to taps, even with nothing to call.
        handler = [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        };
    }
    return {
        .child = child,
        .onTap = std::move(handler),
        .radius = look.radius,
        .color = look.background,
        .padding = look.padding,
        .center = false,
        .pressedOpacity = look.pressedOpacity,
    };
}

} // namespace

WButtonLook WButton::resolveLook(const WColor& background, bool enabled, const QMarginsF& padding, double radius)
{
    // The theme of the appearance in force, whatever view the button sits in.
    const AppTheme& theme = AppTheme::instance();
    const WTextTheme& text = (isLightMode() ? theme.lightTheme() : theme.darkTheme())->textTheme();
    return {
        .padding = padding,
        .background = background,
        .radius = radius,
        .tappable = enabled,
        .pressedOpacity = kPressedOpacity,
        .defaultTextStyle = text.buttonMedium,
    };
}

WButton::WButton(WColor background, WRow* child, bool enabled, std::function<void()> onTap, QMarginsF padding,
    double radius, QWidget* parent)
    : WButton(resolveLook(background, enabled, padding, radius), child, std::move(onTap), parent)
{ }

// The look may be a temporary from the public constructor, so the member keeps a copy.
WButton::WButton(const WButtonLook& look, WRow* child, std::function<void()> onTap, QWidget* parent)
    : WContainer(containerParams(look, child, std::move(onTap)), parent)
    , m_buttonLook(look)
{
    WDefaultTextStyle::apply(this, look.defaultTextStyle);
}
