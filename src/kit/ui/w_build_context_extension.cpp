#include "kit/ui/w_build_context_extension.h"

#include <algorithm>
#include <cmath>

namespace {

struct Hooks {
    std::function<bool()> lightMode;
    std::function<WKitTextStyle()> titleStyle;
    std::function<double(double)> widthScaler;
    std::function<QColor()> bodyTextColor;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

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
    return merged;
}

QFont WKitTextStyle::toFont(const QFont& base) const
{
    QFont font = base;
    if (family)
        font.setFamily(*family);
    if (size)
        font.setPixelSize(std::max(1, int(std::lround(*size))));
    if (weight)
        font.setWeight(QFont::Weight(*weight));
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
    return provider ? provider() : WKitTextStyle { .size = 17.0, .weight = 600 };
}

QColor WBuildContextExtension::bodyTextColor()
{
    const auto& provider = hooks().bodyTextColor;
    return provider ? provider() : theming(QColor(Qt::black), QColor(Qt::white));
}

double WBuildContextExtension::w(double value)
{
    const auto& scaler = hooks().widthScaler;
    return scaler ? scaler(value) : value;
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
