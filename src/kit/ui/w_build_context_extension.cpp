/*
 * Answers questions about the application's look by calling functions installed from outside, with
 * a fallback for each one that is not set. The setters store into one shared Hooks object and the
 * getters read it at call time, so a new provider counts from the next call on, but nothing here
 * repaints a view. WKitTextStyle, which some of the hooks return, is merged field by field and
 * turned into a font here too.
 */
#include "kit/ui/w_build_context_extension.h"

#include <algorithm>
#include <cmath>

namespace {

struct Hooks {
    std::function<bool()> lightMode;
    std::function<WKitTextStyle()> titleStyle;
    std::function<double(double)> widthScaler;
    std::function<QColor()> bodyTextColor;
    std::function<double(double)> heightScaler;
    std::function<std::optional<QColor>(const QString&)> themeColor;
    std::function<WKitTextStyle(const QString&)> themeTextStyle;
};

// Built on first use, so a setter may run even during the static initialisation of another file.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

// A field absent in `other` cannot clear one set here: size 17 and weight 600 merged with weight
// 400 alone give size 17 and weight 400.
WKitTextStyle WKitTextStyle::merge(const std::optional<WKitTextStyle>& other) const
{
    if (!other)
        return *this;
    WKitTextStyle merged = *this;
    if (other->color)
        merged.color = other->color;
    if (other->size)
        merged.size = other->size;
    if (other->weight)
        merged.weight = other->weight;
    if (other->family)
        merged.family = other->family;
    if (other->letterSpacing)
        merged.letterSpacing = other->letterSpacing;
    if (other->height)
        merged.height = other->height;
    return merged;
}

// Colour and line height have no place in a QFont, so the caller has to apply them itself.
QFont WKitTextStyle::toFont(const QFont& base) const
{
    QFont font = base;
    if (family)
        font.setFamily(*family);
    // Qt rejects pixel sizes of zero or less, hence the lower bound after rounding: 16.5 gives 17
    // and 0.3 gives 1.
    if (size)
        font.setPixelSize(std::max(1, int(std::lround(*size))));
    if (weight)
        font.setWeight(QFont::Weight(*weight));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return font;
}

bool WBuildContextExtension::isLightMode()
{
    const auto& provider = hooks().lightMode;
    return provider ? provider() : true;
}

WKitTextStyle WBuildContextExtension::myTextThemeTitle()
{
    const auto& provider = hooks().titleStyle;
    // The fallback leaves colour and family unset, so merging it over another style keeps that
    // style's own.
    return provider ? provider() : WKitTextStyle { .size = 17.0, .weight = 600 };
}

QColor WBuildContextExtension::bodyTextColor()
{
    const auto& provider = hooks().bodyTextColor;
    // The fallback goes through theming, so it follows an installed light mode provider: black in
    // light mode, white in dark mode.
    return provider ? provider() : theming(QColor(Qt::black), QColor(Qt::white));
}

double WBuildContextExtension::w(double value)
{
    const auto& scaler = hooks().widthScaler;
    return scaler ? scaler(value) : value;
}

double WBuildContextExtension::h(double value)
{
    const auto& scaler = hooks().heightScaler;
    return scaler ? scaler(value) : value;
}

std::optional<QColor> WBuildContextExtension::themeColor(const QString& name)
{
    const auto& provider = hooks().themeColor;
    return provider ? provider(name) : std::nullopt;
}

WKitTextStyle WBuildContextExtension::themeTextStyle(const QString& name)
{
    const auto& provider = hooks().themeTextStyle;
    return provider ? provider(name) : WKitTextStyle {};
}

// An empty function brings the default back, because the getters test for one before calling; the
// other setters work the same way.
void WBuildContextExtension::setHeightScaler(std::function<double(double)> scaler)
{
    hooks().heightScaler = std::move(scaler);
}

void WBuildContextExtension::setThemeColorProvider(std::function<std::optional<QColor>(const QString&)> provider)
{
    hooks().themeColor = std::move(provider);
}

void WBuildContextExtension::setThemeTextStyleProvider(std::function<WKitTextStyle(const QString&)> provider)
{
    hooks().themeTextStyle = std::move(provider);
}

void WBuildContextExtension::setLightModeProvider(std::function<bool()> provider)
{
    hooks().lightMode = std::move(provider);
}

void WBuildContextExtension::setTitleStyleProvider(std::function<WKitTextStyle()> provider)
{
    hooks().titleStyle = std::move(provider);
}

void WBuildContextExtension::setBodyTextColorProvider(std::function<QColor()> provider)
{
    hooks().bodyTextColor = std::move(provider);
}

void WBuildContextExtension::setWidthScaler(std::function<double(double)> scaler)
{
    hooks().widthScaler = std::move(scaler);
}

void WBuildContextExtension::reset()
{
    hooks() = Hooks {};
}
