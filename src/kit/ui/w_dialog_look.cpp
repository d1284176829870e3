/*
 * Builds the dialogs' fixed palette for light or dark mode and picks each button's colour and
 * weight from it, so a look has to come from `resolve` before its buttons are asked for.
 */
#include "kit/ui/w_dialog_look.h"

WDialogLook WDialogLook::resolve(bool light)
{
    WDialogLook look;
    look.light = light;
    // The 500 shade serves both modes: in dark mode it stays 0xFF007AFF while `systemBlue` turns
    // to 0xFF0A84FF.
    look.primary = QColor::fromRgba(kSwatch[5]);
    look.systemBlue = QColor::fromRgba(light ? kSystemBlue : kSystemBlueDark);
    look.systemRed = QColor::fromRgba(light ? kSystemRed : kSystemRedDark);
    if (light) {
        // Colours are 0xAARRGGBB; alpha 0xF7 is 247/255, about 97% opaque.
        look.surface = QColor::fromRgba(0xF7F2F2F7);
        look.cancelSurface = QColor::fromRgba(0xFFFFFFFF);
        look.title = QColor::fromRgba(0xFF000000);
        look.message = QColor::fromRgba(0xFF3C3C43);
        look.separator = QColor::fromRgba(0x4A3C3C43);
        look.barrier = QColor::fromRgba(0x52000000);
    } else {
        look.surface = QColor::fromRgba(0xF72C2C2E);
        look.cancelSurface = QColor::fromRgba(0xFF2C2C2E);
        look.title = QColor::fromRgba(0xFFFFFFFF);
        look.message = QColor::fromRgba(0xFFEBEBF5);
        look.separator = QColor::fromRgba(0x7A545458);
        look.barrier = QColor::fromRgba(0x7A000000);
    }
    return look;
}

WDialogLook::Button WDialogLook::confirmButton(bool destructive) const
{
    return destructive ? Button { systemRed, 400 } : Button { systemBlue, 600 };
}

WDialogLook::Button WDialogLook::cancelButton() const
{
    return Button { systemBlue, 400 };
}
