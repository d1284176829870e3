/*
 * Holds a JSON configuration in memory and answers lookups from it. The constructor fills it from
 * the stored copy, so reads work before any fetch; initConfig later swaps in the fetched copy,
 * starts writing it back and then signals the change. Map lookups pass through
 * WConfigLookup::find, which folds a missing key and a stored null into one case, while a value of
 * the wrong kind is also logged.
 */
#include "kit/config/w_config_provider.h"

#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"

#include <QPointer>

const char* WConfigKindDetail::kindOf(const nlohmann::ordered_json& value)
{
    // Must precede the next test, since the JSON library counts unsigned numbers as integers too:
    // 9223372036854775808 is one above the qint64 maximum and stops here, while
    // 9223372036854775807 falls through to "a whole number".
    if (value.is_number_unsigned() && !WConfigKind<qint64>::accepts(value))
        return "a whole number out of range";
    if (value.is_number_integer())
        return "a whole number";
    if (value.is_number_float())
        return "a real number";
    if (value.is_string())
        return "a text";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "a map";
    return "null";
}

WConfigProvider::WConfigProvider(QObject* parent)
    : QObject(parent)
    , m_config(storedConfig())
{ }

WConfigProvider::Json WConfigProvider::storedConfig()
{
    if (!WStorageUtils::isReady())
        return Json::object();
    try {
        if (std::optional<Json> stored = WStorageUtils::getMap(QStringLiteral("config")))
            return std::move(*stored);
    } catch (...) {
        // An unreadable stored copy counts as none.
    }
    return Json::object();
}

QCoro::Task<bool> WConfigProvider::initConfig()
{
    if (m_fetching || m_fetched)
        co_return false;
    // Set before the first suspension, so a second call made during the fetch returns false at the
    // check above.
    m_fetching = true;
    QPointer<WConfigProvider> self(this);
    std::optional<Json> fresh;
    QString failure;
    try {
        fresh = co_await CommonApis::getConfig();
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // The provider may be destroyed while the fetch is awaited; from then on no member may be
    // touched.
    if (!self)
        co_return false;
    if (!fresh) {
        WLogger::dev(QStringLiteral("failed to init config: ") + failure);
        // m_fetched stays false, so clearing this flag is what lets a later call try again.
        m_fetching = false;
        co_return false;
    }
    m_config = std::move(*fresh);
    m_fetched = true;
    if (WStorageUtils::isReady())
        spawn(WStorageUtils::putMap(QStringLiteral("config"), m_config), QStringLiteral("store config"));
    emit changed();
    // A receiver of changed() may delete the provider, hence the second check before writing a
    // member.
    if (self)
        m_fetching = false;
    co_return true;
}

WConfigProvider::Json WConfigProvider::getterMap(std::string_view key, const Json& defaultValue) const
{
    return WConfigLookup::getMap(m_config, key, defaultValue);
}

WConfigProvider* WConfigProvider::find()
{
    return WKeys::find<WConfigProvider>();
}

WConfigProvider& WConfigProvider::read(const QObject* context)
{
    return WKeys::read<WConfigProvider>(context);
}

WConfigProvider& WConfigProvider::watch(QWidget* view)
{
    return WKeys::watch<WConfigProvider>(view);
}

const nlohmann::ordered_json* WConfigLookup::find(const nlohmann::ordered_json& config, std::string_view key)
{
    if (!config.is_object())
        return nullptr;
    const auto it = config.find(std::string(key));
    if (it == config.end() || it->is_null())
        return nullptr;
    // Points into `config`, so it is valid only until that object is changed or destroyed.
    return &*it;
}

void WConfigLookup::reportWrongKind(std::string_view key, const nlohmann::ordered_json& value, const char* expected)
{
    // The key's size is passed because a string_view need not end in a null byte. Giving arg() all
    // three texts at once keeps a "%2" inside a key from being replaced.
    WLogger::dev(QStringLiteral("failed to get config: \"%1\" holds %2, expected %3")
                     .arg(QString::fromUtf8(key.data(), qsizetype(key.size())),
                         QString::fromLatin1(WConfigKindDetail::kindOf(value)), QString::fromLatin1(expected)));
}

nlohmann::ordered_json WConfigLookup::getMap(
    const nlohmann::ordered_json& config, std::string_view key, const nlohmann::ordered_json& defaultValue)
{
    const nlohmann::ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_object()) {
        reportWrongKind(key, *value, "a map");
        return defaultValue;
    }
    return *value;
}
