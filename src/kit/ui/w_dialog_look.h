#pragma once

#include "kit/theme/w_theme_context.h"

#include <QColor>

#include <array>

// The fixed system-blue look of the kit's dialogs and sheets: it follows only light or dark
// mode, never the application's brand theme.
struct WDialogLook {
    static constexpr quint32 kSystemBlue = 0xFF007AFF;
    static constexpr quint32 kSystemBlueDark = 0xFF0A84FF;
    static constexpr quint32 kSystemRed = 0xFFFF3B30;
    static constexpr quint32 kSystemRedDark = 0xFFFF453A;
    // Shades 50, 100, 200 ... 900, 950 of the swatch around the primary.
    static constexpr std::array<quint32, 11> kSwatch { 0xFFE6F0FF, 0xFFCCE1FF, 0xFF99C3FF, 0xFF66A4FF, 0xFF3386FF,
        0xFF007AFF, 0xFF006BE6, 0xFF005ACD, 0xFF0049B3, 0xFF003999, 0xFF002B7F };

    bool light = true;
    QColor primary; // the 500 shade, also every text style of the palette
    QColor surface; // the alert's and the sheet's body
    QColor cancelSurface; // the action sheet's separate cancel button
    QColor title;
    QColor message;
    QColor separator;
    QColor barrier;
    QColor systemBlue;
    QColor systemRed;

    // The look in the application's current mode.
    static WDialogLook current() { return resolve(isLightMode()); }
    static WDialogLook resolve(bool light);

    // A button's colour and weight.
    struct Button {
        QColor color;
        int weight = 400;
        bool operator==(const Button&) const = default;
    };
    // The confirmation dialog's confirm button: red and regular when destructive, else blue
    // and semibold.
    Button confirmButton(bool destructive) const;
    Button cancelButton() const;
};
