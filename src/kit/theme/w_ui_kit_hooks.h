#pragma once

#include <QString>

#include <functional>

// What the UI kit needs from the rest of the app, wired at start-up. Each
// seam has a working default so the kit runs (and tests) on its own.
class WUiKitHooks {
public:
    // The current UI language as a tag ("en-US", "zh-Hant", "zh-HK", "ja").
    // Default: "en-US".
    static void setUiLanguage(std::function<QString()> provider);
    static QString uiLanguage();

    // Translates a message key. Default: the key itself.
    static void setTranslator(std::function<QString(const QString& key)> translator);
    static QString translate(const QString& key);

    // The kit's tablet-layout flag. Default: false.
    static void setTabletLayout(std::function<bool()> provider);
    static bool tabletLayout();

    // Whether the app-wide navigator exists. Default: a theme-mode switcher is
    // mounted (the navigator is only ever built below it).
    static void setNavigatorContext(std::function<bool()> provider);
    static bool hasNavigatorContext();

    // Back to the defaults.
    static void reset();
};

// Tests on the current UI language. A code with "-" is matched against the
// whole tag, any other code against the tag's language (deprecated codes
// replaced by their current ones).
namespace WUiLanguage {
bool isX(const QString& code);
inline bool isZh()
{
    return isX(QStringLiteral("zh"));
}
inline bool isZhHK()
{
    return isX(QStringLiteral("zh-HK"));
}
inline bool isZhHant()
{
    return isX(QStringLiteral("zh-Hant"));
}
inline bool isJp()
{
    return isX(QStringLiteral("ja"));
}
inline bool isKo()
{
    return isX(QStringLiteral("ko"));
}
inline bool isZhLike()
{
    return isZh() || isZhHK() || isZhHant();
}
inline bool isAlphaLanguage()
{
    return !isZh() && !isZhHK() && !isJp() && !isKo();
}
} // namespace WUiLanguage
