#pragma once

#include <QString>

// Tests on the interface language. A code with "-" is matched against the whole tag, any other
// code against the tag's language (deprecated codes replaced by their current ones).
namespace WUiLanguage {
// The interface language's tag ("en-US", "zh-Hant", "zh-HK", "ja"): the one taken at start,
// "en-US" before it.
QString tag();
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
