#pragma once

#include "kit/theme/w_text_style.h"

#include <optional>

class QWidget;

// The text style that texts inside a view use for whatever they do not set
// themselves. The nearest view above a text that sets one wins.
class WDefaultTextStyle {
public:
    // Makes `style` the default inside `host` (plain Qt texts inherit its font
    // and colour too). Returns `host`.
    static QWidget* apply(QWidget* host, const WTextStyle& style);
    // The default in force at `widget`: its own or its nearest ancestor's.
    static std::optional<WTextStyle> of(const QWidget* widget);
};
