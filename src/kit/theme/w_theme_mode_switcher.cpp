/*
 * Keeps the theme mode, mirrors it to an optional store and signals when the looks may have to
 * change. Construction restores the stored mode, subscribes to the system's brightness and mounts
 * the object. Each switcher remembers the one it displaced, so nested lifetimes unwind like a
 * stack.
 */
#include "kit/theme/w_theme_mode_switcher.h"

namespace {
QPointer<WThemeModeSwitcher> s_mounted;
}

const QString WThemeModeSwitcher::kStorageKey = QStringLiteral("theme_mode");

WThemeModeSwitcher::WThemeModeSwitcher(
    WThemeMode initialMode, std::shared_ptr<WThemeModeStore> store, WSystemAppearance* appearance, QObject* parent)
    : QObject(parent)
    , m_mode(initialMode)
    , m_store(std::move(store))
    , m_appearance(appearance ? appearance : &WSystemAppearance::instance())
{
    if (m_store) {
        if (const auto saved = m_store->loadText(kStorageKey))
            m_mode = fromId(*saved);
    }
    connect(m_appearance, &WSystemAppearance::brightnessChanged, this, [this] {
        // Under a fixed light or dark mode the system's brightness does not affect the looks, so
        // no rebuild is signalled.
        if (m_mode == WThemeMode::system)
            emit changed();
    });
    m_previous = s_mounted;
    s_mounted = this;
}

WThemeModeSwitcher::~WThemeModeSwitcher()
{
    // A switcher destroyed while a newer one is mounted must leave the newer one in place.
    if (s_mounted == this)
        s_mounted = m_previous;
}

WThemeModeSwitcher* WThemeModeSwitcher::find()
{
    return s_mounted.data();
}

void WThemeModeSwitcher::setMode(WThemeMode mode)
{
    // Saving comes before the equality check, so choosing the mode already in force still writes
    // it to the store.
    if (m_store)
        m_store->saveText(kStorageKey, idOf(mode));
    if (mode == m_mode)
        return;
    // Set before the signals, so that slots calling mode() read the new value.
    m_mode = mode;
    emit modeChanged(mode);
    emit changed();
}

WBrightness WThemeModeSwitcher::systemBrightness() const
{
    return m_appearance ? m_appearance->brightness() : WBrightness::light;
}

QString WThemeModeSwitcher::idOf(WThemeMode mode)
{
    switch (mode) {
    case WThemeMode::light:
        return QStringLiteral("light");
    case WThemeMode::dark:
        return QStringLiteral("dark");
    case WThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

WThemeMode WThemeModeSwitcher::fromId(const QString& id)
{
    if (id == QLatin1String("light"))
        return WThemeMode::light;
    if (id == QLatin1String("dark"))
        return WThemeMode::dark;
    return WThemeMode::system;
}
