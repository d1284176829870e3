/*
 * Picks the interface language at start-up, holds it and switches it on request. init records the
 * supported locales, chooses among them by stored tag, then device locale, then fallback, and
 * preloads tables before switching WI18n. Storage and device are reached through three replaceable
 * callbacks, so the choice can be made without either. setStartLocale stores and announces a
 * language only after its tables have switched. The language queries read the one member that both
 * of these set, while display names depend only on the locale passed in.
 */
#include "kit/w_locale_utils.h"

#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"

namespace {

// The constructor copies this value, so instance() must not be called while another source's
// statics are being initialised, when it may not exist yet.
const WLocale kEnUS(QStringLiteral("en"), QStringLiteral("US"));
const QString kSysLang = QStringLiteral("sys_lang");

// The stored choice lives in the preferences, the device locale in the device data.
WLocaleUtils::Sources defaultSources()
{
    return {
        []() -> std::optional<QString> {
            // Storage that is not ready reads as no choice made, and pickStartLocale goes on to
            // the device locale.
            if (!WStorageUtils::isReady())
                return std::nullopt;
            return WStorageUtils::getString(kSysLang);
        },
        [](const QString& tag) {
            // The callback returns nothing, so setStartLocale neither waits for the write nor
            // learns its outcome. With storage not ready, the choice holds only in memory.
            if (WStorageUtils::isReady())
                spawn(WStorageUtils::putString(kSysLang, tag), QStringLiteral("WLocaleUtils"));
        },
        [] { return WLocale::fromQLocale(WDeviceUtils::locale()); },
    };
}

} // namespace

WLocaleUtils::WLocaleUtils()
    : m_sources(defaultSources())
    , m_fallbackLocale(kEnUS)
    , m_language(kEnUS)
{ }

WLocaleUtils& WLocaleUtils::instance()
{
    // Allocated once and not deleted, so the reference stays valid while other statics are
    // destroyed at exit.
    static WLocaleUtils* utils = new WLocaleUtils();
    return *utils;
}

// Order matters when this list is given to init: the first entry becomes the fallback, and a
// device region that is not listed gets the first entry of its language, so zh-SG gets zh-CN.
QList<WLocale> WLocaleUtils::interfaceLocales()
{
    return {
        WLocale("en", "US"),
        WLocale("ja", "JP"),
        WLocale("ko", "KR"),
        WLocale("fr", "FR"),
        WLocale("es", "ES"),
        WLocale("de", "DE"),
        WLocale("pt", "BR"),
        WLocale("tr", "TR"),
        WLocale("it", "IT"),
        WLocale("nl", "NL"),
        WLocale("ru", "RU"),
        WLocale("zh", "CN"),
        WLocale("zh", "HK"),
        WLocale("zh", "Hant"),
        WLocale("id", "ID"),
        WLocale("pl", "PL"),
        WLocale("el", "GR"),
        WLocale("uk", "UA"),
        WLocale("ro", "RO"),
        WLocale("sv", "SE"),
    };
}

void WLocaleUtils::setSources(Sources sources)
{
    // Gaps are filled from the defaults, not from sources set earlier, so the three callbacks can
    // be called without checking for an empty function.
    const Sources defaults = defaultSources();
    m_sources.readStoredLanguage
        = sources.readStoredLanguage ? sources.readStoredLanguage : defaults.readStoredLanguage;
    m_sources.storeLanguage = sources.storeLanguage ? sources.storeLanguage : defaults.storeLanguage;
    m_sources.deviceLocale = sources.deviceLocale ? sources.deviceLocale : defaults.deviceLocale;
}

void WLocaleUtils::resetForTesting()
{
    // Only this object's state goes back; WI18n keeps its tables and languageChanged is not
    // emitted.
    m_sources = defaultSources();
    m_supportedLocales.clear();
    m_fallbackLocale = kEnUS;
    m_language = kEnUS;
}

QCoro::Task<void> WLocaleUtils::init(QList<WLocale> locales)
{
    // Assigned before the empty check, so an empty list clears an earlier one while the fallback
    // and language stay as they were.
    m_supportedLocales = locales;
    try {
        if (locales.isEmpty())
            co_return;
        // Must come before the start locale is picked, which returns this fallback when nothing
        // matches.
        m_fallbackLocale = locales.first();
        m_language = co_await getStartLocale();
        WI18n::instance().configure(m_supportedLocales, m_fallbackLocale);

        // Starting in ja-JP loads ja-JP and then en-US; an English start adds no second English
        // table.
        QList<WLocale> preloads { m_language };
        if (!isX(QStringLiteral("en")))
            preloads.append(kEnUS);
        if (isZhHK() || isZhHant())
            preloads.append(WLocale(QStringLiteral("zh"), QStringLiteral("CN")));
        // Loaded one after another. An exception skips the remaining tables and the setLocale
        // below, but m_language already holds the picked locale.
        for (const WLocale& locale : preloads)
            co_await WCustomAssetLoader::preload(locale);

        // Texts built during start-up (errors, dialogs) already use the start language.
        co_await WI18n::instance().setLocale(m_language);
    } catch (...) {
        // Whatever was reached stands; missing tables are read on demand later.
    }
}

QCoro::Task<WLocale> WLocaleUtils::getStartLocale()
{
    co_return pickStartLocale();
}

WLocale WLocaleUtils::pickStartLocale() const
{
    const std::optional<QString> stored = m_sources.readStoredLanguage();
    if (stored) {
        for (const WLocale& locale : m_supportedLocales) {
            // An exact text match with the form setStartLocale stores. A stored tag that is no
            // longer supported matches nothing, and the device locale decides.
            if (locale.toLanguageTag() == *stored)
                return locale;
        }
    }
    try {
        const WLocale device = m_sources.deviceLocale();
        const QString language = device.canonicalLanguageCode();
        // Language and region together go first, so that an exact match wins over an earlier entry
        // of the same language. Canonical codes on both sides let a device reporting "iw" match
        // "he".
        for (const WLocale& locale : m_supportedLocales) {
            if (locale.canonicalLanguageCode() == language
                && locale.canonicalCountryCode() == device.canonicalCountryCode())
                return locale;
        }
        // Language alone is enough now: a de-AT device gets de-DE when that is the first German
        // entry.
        for (const WLocale& locale : m_supportedLocales) {
            if (locale.canonicalLanguageCode() == language)
                return locale;
        }
    } catch (...) {
        // An unreadable device locale counts as no match.
    }
    return m_fallbackLocale;
}

// The locale is taken by value because the coroutine still needs it after the co_await, when a
// caller's object could be gone. It is not checked against the supported list.
QCoro::Task<void> WLocaleUtils::setStartLocale(WLocale locale)
{
    // In force before the tables switch: the views built again on the switch read it.
    const WLocale previous = m_language;
    m_language = locale;
    try {
        co_await WI18n::instance().setLocale(locale);
    } catch (...) {
        // Puts the old language back, and the rethrow skips storing and announcing the new one.
        m_language = previous;
        throw;
    }
    // Stored only after the switch, so a locale that failed to load is not picked at the next
    // start.
    m_sources.storeLanguage(locale.toLanguageTag());
    emit languageChanged();
}

bool WLocaleUtils::isX(const QString& code) const
{
    // A code with a dash is compared with the full tag, one without only with the language. Under
    // zh-HK, both "zh" and "zh-HK" match and "zh-CN" does not.
    if (code.contains(QLatin1Char('-')))
        return m_language.toLanguageTag() == code;
    return m_language.canonicalLanguageCode() == code;
}

bool WLocaleUtils::isAlphaLanguage() const
{
    // Codes without a dash ignore the region, so Chinese, Japanese and Korean give false whatever
    // their region.
    return !isX(QStringLiteral("zh")) && !isX(QStringLiteral("zh-HK")) && !isX(QStringLiteral("ja"))
        && !isX(QStringLiteral("ko"));
}

QString WLocaleUtils::languageTag() const
{
    return LocaleExtension::toStorableLanguageTag(m_language);
}

QString WLocaleUtils::intlLocale() const
{
    // "zh-Hant" becomes "zh_Hant"; old codes are not replaced here.
    return m_language.toLanguageTag().replace(QLatin1Char('-'), QLatin1Char('_'));
}

namespace {

// A language's name by the code its message key ends with.
struct LanguageName {
    // Must be lower case with underscores, the form displayName builds before it compares.
    const char* code;
    QLatin1StringView key;
};
constexpr LanguageName kLanguageNames[] = {
    { "ar_sa", Msg::languageArSa },
    { "cs_cz", Msg::languageCsCz },
    { "da_dk", Msg::languageDaDk },
    { "de_de", Msg::languageDeDe },
    { "default_language", Msg::languageDefaultLanguage },
    { "el_gr", Msg::languageElGr },
    { "english", Msg::languageEnglish },
    { "es_es", Msg::languageEsEs },
    { "fa_ir", Msg::languageFaIr },
    { "fi_fi", Msg::languageFiFi },
    { "fr_fr", Msg::languageFrFr },
    { "gl_es", Msg::languageGlEs },
    { "he_il", Msg::languageHeIl },
    { "hr_hr", Msg::languageHrHr },
    { "id_id", Msg::languageIdId },
    { "it_it", Msg::languageItIt },
    { "ja_jp", Msg::languageJaJp },
    { "ko_kr", Msg::languageKoKr },
    { "language", Msg::languageLanguage },
    { "lv_lv", Msg::languageLvLv },
    { "ms_my", Msg::languageMsMy },
    { "nl_nl", Msg::languageNlNl },
    { "no_no", Msg::languageNoNo },
    { "pl_pl", Msg::languagePlPl },
    { "pt_pt", Msg::languagePtPt },
    { "ro_ro", Msg::languageRoRo },
    { "ru_ru", Msg::languageRuRu },
    { "sk_sk", Msg::languageSkSk },
    { "so_so", Msg::languageSoSo },
    { "sr_rs", Msg::languageSrRs },
    { "sv_se", Msg::languageSvSe },
    { "th_th", Msg::languageThTh },
    { "tl_ph", Msg::languageTlPh },
    { "tr_tr", Msg::languageTrTr },
    { "uk_ua", Msg::languageUkUa },
    { "vi_vn", Msg::languageViVn },
    { "zh_cn", Msg::languageZhCn },
    { "zh_hk", Msg::languageZhHk },
    { "zh_tw", Msg::languageZhTw },
    { "zu_za", Msg::languageZuZa },
    { "en", Msg::languageEn },
    { "ja", Msg::languageJa },
    { "ko", Msg::languageKo },
    { "fr", Msg::languageFr },
    { "es", Msg::languageEs },
    { "de", Msg::languageDe },
    { "pt", Msg::languagePt },
    { "tr", Msg::languageTr },
    { "it", Msg::languageIt },
    { "nl", Msg::languageNl },
    { "ru", Msg::languageRu },
    { "zh_hant", Msg::languageZhHant },
    { "id", Msg::languageId },
    { "pl", Msg::languagePl },
    { "el", Msg::languageEl },
    { "uk", Msg::languageUk },
    { "ro", Msg::languageRo },
    { "sv", Msg::languageSv },
};

} // namespace

QString WLocaleExtension::displayName(const WLocale& locale)
{
    const QString language = locale.canonicalLanguageCode();
    // Only Chinese keeps its region, because its variants have separate names: zh-HK looks up
    // "zh_hk", but pt-BR just "pt". Chinese without a region has no entry and is shown as
    // "language.zh".
    const QString code = language == QLatin1String("zh")
        ? locale.toLanguageTag().toLower().replace(QLatin1Char('-'), QLatin1Char('_'))
        : language.toLower();
    for (const LanguageName& name : kLanguageNames) {
        if (code == QLatin1String(name.code))
            return wTr(name.key);
    }
    // No table names it: shown as its key, as any missing message is.
    return QStringLiteral("language.") + code;
}
