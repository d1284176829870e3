/*
 * Lets the host application supply the answers the UI kit needs, such as language and translation,
 * as callbacks in one shared set. Each getter calls its callback afresh and uses a built-in
 * fallback while none is set. WUiLanguage builds on the language getter to match codes.
 */
#include "ui_kit/w_ui_kit_hooks.h"

#include "ui_kit/theme/w_theme_mode_switcher.h"

#include <QHash>

namespace {

struct Hooks {
    std::function<QString()> uiLanguage;
    std::function<QString(const QString&)> translator;
    std::function<bool()> tabletLayout;
    std::function<bool()> navigatorContext;
};

// Created on first use, so a setter called during another file's static initialisation still finds
// it ready.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

void WUiKitHooks::setUiLanguage(std::function<QString()> provider)
{
    hooks().uiLanguage = std::move(provider);
}

QString WUiKitHooks::uiLanguage()
{
    return hooks().uiLanguage ? hooks().uiLanguage() : QStringLiteral("en-US");
}

void WUiKitHooks::setTranslator(std::function<QString(const QString&)> translator)
{
    hooks().translator = std::move(translator);
}

QString WUiKitHooks::translate(const QString& key)
{
    // Without a translator the key itself is returned, so text stays visible.
    return hooks().translator ? hooks().translator(key) : key;
}

void WUiKitHooks::setTabletLayout(std::function<bool()> provider)
{
    hooks().tabletLayout = std::move(provider);
}

bool WUiKitHooks::tabletLayout()
{
    return hooks().tabletLayout ? hooks().tabletLayout() : false;
}

void WUiKitHooks::setNavigatorContext(std::function<bool()> provider)
{
    hooks().navigatorContext = std::move(provider);
}

bool WUiKitHooks::hasNavigatorContext()
{
    // With no provider, the answer is whether a theme mode switcher can be found.
    return hooks().navigatorContext ? hooks().navigatorContext() : WThemeModeSwitcher::find() != nullptr;
}

void WUiKitHooks::reset()
{
    // Assigning a fresh set clears the callbacks, which brings the fallbacks back.
    hooks() = Hooks {};
}

// A code with a hyphen must match the whole tag, ignoring case; a bare one matches the language
// part alone, so "en" fits "en_US" but "en-GB" does not.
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
    // Only the UI's tag is mapped from old codes to current ones, so callers pass the current
    // code: for "iw-IL", "he" matches.
    language = deprecated.value(language, language);
    return language == code.toLower();
}
