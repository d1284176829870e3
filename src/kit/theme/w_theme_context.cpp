/*
 * Gives views access to the theme in force and to the theme mode. The part getters go through
 * myTheme, which asks AppTheme at each call, so nothing is cached here. The mode comes from the
 * mounted switcher: without one isLightMode answers light, while the settings controls go through
 * requireSwitcher and throw.
 */
#include "kit/theme/w_theme_context.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace {

WThemeModeSwitcher& requireSwitcher()
{
    WThemeModeSwitcher* switcher = WThemeModeSwitcher::find();
    if (!switcher)
        throw WException(QStringLiteral("error"), QStringLiteral("no theme-mode switcher is mounted"));
    return *switcher;
}

} // namespace

bool isLightMode()
{
    // Light before the navigator, which is only ever built below a mounted switcher.
    const WThemeModeSwitcher* switcher = WThemeModeSwitcher::find();
    if (!switcher)
        return true;
    switch (switcher->mode()) {
    case WThemeMode::light:
        return true;
    case WThemeMode::dark:
        return false;
    // Only this mode goes on to ask for the platform's brightness.
    case WThemeMode::system:
        break;
    }
    return switcher->systemBrightness() == WBrightness::light;
}

const WTheme& myTheme()
{
    return *AppTheme::instance().getMyTheme();
}

const WColorTheme& myColorTheme()
{
    return myTheme().colorTheme();
}

const WTextTheme& myTextTheme()
{
    return myTheme().textTheme();
}

const WShadow& myShadow()
{
    return myTheme().shadow();
}

const WRadius& myRadius()
{
    return myTheme().radius();
}

const WGradient& myGradient()
{
    return myTheme().gradient();
}

WSystemUiOverlayStyle themeSystemUiOverlayStyle()
{
    return isLightMode() ? WSystemUiOverlayStyle::dark : WSystemUiOverlayStyle::light;
}

QString getThemeId()
{
    return WThemeModeSwitcher::idOf(requireSwitcher().mode());
}

QString getThemeDisplayName()
{
    const QString id = getThemeId();
    if (id == QLatin1String("light"))
        return wTr(Msg::commonThemeLight);
    if (id == QLatin1String("dark"))
        return wTr(Msg::commonThemeDark);
    // Any id other than the two above is shown as system, just as setThemeById treats unknown
    // text.
    return wTr(Msg::commonThemeSystem);
}

void setThemeById(const QString& id)
{
    requireSwitcher().setMode(WThemeModeSwitcher::fromId(id));
}

QWidget* wWithOpacity(QWidget* view, double opacity)
{
    if (!view)
        return view;
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(opacity);
    // The view takes ownership of the effect and deletes the one it had, so a second call replaces
    // the opacity: 0.5 twice stays 0.5.
    view->setGraphicsEffect(effect);
    return view;
}
