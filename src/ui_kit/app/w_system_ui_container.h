#pragma once

#include "kit/theme/w_theme_context.h"

#include <QWidget>

// Marks a subtree with the system-bar style to apply while it is shown. The desktop has no
// system bars over the window, so the style is only carried for whoever asks.
class WSystemUiContainer : public QWidget {
    Q_OBJECT
public:
    WSystemUiContainer(WSystemUiOverlayStyle style, QWidget* child, QWidget* parent = nullptr);

    WSystemUiOverlayStyle style() const { return m_style; }
    QWidget* child() const { return m_child; }

private:
    WSystemUiOverlayStyle m_style;
    QWidget* m_child;
};
