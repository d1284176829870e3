/*
 * Holds the callbacks through which the app answers the UI kit's questions, with a built-in answer
 * for each one left unset. Getters call the callback afresh each time, so the answers follow the
 * app's current state. The language test reads the tag through the same getter and normalises it
 * before comparing.
 */
#include "kit/theme/w_ui_kit_hooks.h"

#include "kit/theme/w_theme_mode_switcher.h"

#include <QHash>

namespace {

struct UiKitHooks {
    std::function<QString()> uiLanguage;
    std::function<QString(const QString&)> translator;
    std::function<bool()> tabletLayout;
    std::function<bool()> navigatorContext;
};

// Built on first use, so a hook can be set even while other files' static objects are being
// initialised.
UiKitHooks& uiKitHooks()
{
    static UiKitHooks instance;
    return instance;
}

} // namespace

void WUiKitHooks::setUiLanguage(std::function<QString()> provider)
{
    uiKitHooks().uiLanguage = std::move(provider);
}

QString WUiKitHooks::uiLanguage()
{
    // An empty std::function tests false, so passing nullptr to the setter also brings the default
    // back.
    return uiKitHooks().uiLanguage ? uiKitHooks().uiLanguage() : QStringLiteral("en-US");
}

void WUiKitHooks::setTranslator(std::function<QString(const QString&)> translator)
{
    uiKitHooks().translator = std::move(translator);
}

QString WUiKitHooks::translate(const QString& key)
{
    return uiKitHooks().translator ? uiKitHooks().translator(key) : key;
}

void WUiKitHooks::setTabletLayout(std::function<bool()> provider)
{
    uiKitHooks().tabletLayout = std::move(provider);
}

bool WUiKitHooks::tabletLayout()
{
    return uiKitHooks().tabletLayout ? uiKitHooks().tabletLayout() : false;
}

void WUiKitHooks::setNavigatorContext(std::function<bool()> provider)
{
    uiKitHooks().navigatorContext = std::move(provider);
}

bool WUiKitHooks::hasNavigatorContext()
{
    return uiKitHooks().navigatorContext ? uiKitHooks().navigatorContext() : WThemeModeSwitcher::find() != nullptr;
}

void WUiKitHooks::reset()
{
    uiKitHooks() = UiKitHooks {};
}

// A tag of "zh_HK" becomes "zh-HK" and matches both "zh" and "zh-HK". A tag of "zh-Hant-TW"
// matches "zh" but not "zh-Hant", because a code with a dash must equal the whole tag.
bool WUiLanguage::isX(const QString& code)
{
    QString tag = WUiKitHooks::uiLanguage();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (code.contains(QLatin1Char('-')))
        return tag.compare(code, Qt::CaseInsensitive) == 0;
    static const QHash<QString, QString> deprecated = {
        { QStringLiteral("iw"), QStringLiteral("he") },
        { QStringLiteral("in"), QStringLiteral("id") },
        { QStringLiteral("ji"), QStringLiteral("yi") },
        { QStringLiteral("jw"), QStringLiteral("jv") },
        { QStringLiteral("mo"), QStringLiteral("ro") },
    };
    QString language = tag.section(QLatin1Char('-'), 0, 0).toLower();
    // Only the tag's language is replaced, so callers pass the current code: a tag of "iw-IL"
    // matches "he", not "iw".
    language = deprecated.value(language, language);
    return language == code.toLower();
}
