/*
 * Starts locales and paths side by side, waits for both, then stores the language tag that later
 * calls read.
 */
#include "kit/w_interface_start.h"

#include "kit/w_device_utils.h"
#include "kit/w_locale_utils.h"
#include "kit/w_path_utils.h"

namespace {

QString& startTag()
{
    static QString tag;
    return tag;
}

} // namespace

QCoro::Task<void> initLocalesAndPaths()
{
    WLocaleUtils& locales = WLocaleUtils::instance();
    // Both tasks are created before either is awaited; a QCoro task starts running when called, so
    // the two overlap.
    auto localesReady = locales.init(WLocaleUtils::interfaceLocales());
    auto pathsReady = WPathUtils::instance().init();
    co_await localesReady;
    co_await pathsReady;
    // Set here only: a later language switch reaches requests at the next start.
    startTag() = locales.language().toLanguageTag();
    WDeviceUtils::setI18nLocale(QLocale(startTag()));
}

QString startInterfaceLanguageTag()
{
    return startTag();
}

void setStartInterfaceLanguageTagForTests(const QString& tag)
{
    startTag() = tag;
}
