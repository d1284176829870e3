#pragma once

#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_i18n.h"

#include <QObject>

// Calls `slot` on `context` whenever what a view resolved when it was built may have changed: the
// appearance (through the mounted theme-mode switcher) or the interface language. For views that
// build themselves again from their state, so no open view stays in the old theme or language.
template <typename Receiver, typename Slot> void wFollowLookChanges(Receiver* context, Slot slot)
{
    WThemeModeSwitcher::followChanges(context, slot);
    QObject::connect(&WI18n::instance(), &WI18n::localeChanged, context, slot);
}
