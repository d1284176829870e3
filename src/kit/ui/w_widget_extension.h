#pragma once

#include "kit/theme/w_theme_parts.h"

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QString>
#include <QWidget>

// Wrappers that decorate a view. Each returns the wrapper, which takes ownership of the view.
class WWidgetExtension {
public:
    static QWidget* withPadding(QWidget* view, const QMargins& padding);
    // The view inside a box of `color` with rounded corners and the shadows.
    static QWidget* withShadow(QWidget* view, const WShadowList& shadows, double borderRadius, const QColor& color);
    // The view clipped to rounded corners; the view itself when the radius is 0 or less.
    static QWidget* withRadius(QWidget* view, double radius);
};

class WMediaQueryDataExtension {
public:
    // The bottom inset the keyboard leaves, in logical pixels, tells whether it is up.
    static bool isKeyboardVisible(double bottomInset) { return bottomInset > 49; }
};

// Tests on texts that name images.
class WResourceExtension {
public:
    // The first character in upper case and the rest in lower case.
    static QString startCase(const QString& text);
    // Images shipped with the application.
    static bool isAssetImage(const QString& text) { return text.startsWith(QLatin1String("images/")); }
    static bool isSvgImage(const QString& text) { return text.endsWith(QLatin1String(".svg")); }
    static bool isImage(const QString& text) { return isAssetImage(text) || isSvgImage(text); }
};
