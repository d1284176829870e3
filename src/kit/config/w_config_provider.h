#pragma once

#include "kit/config/w_config_kind.h"

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>
#include <string>
#include <string_view>

class QWidget;

// The remote configuration in force. It starts from the copy stored under the preference
// "config" by the previous run, fetches a fresh copy once per process (initConfig), stores it for
// the next start and emits `changed()`. Typed reads fall back to their default whenever the key
// is missing, null or of another kind; they never fail.
class WConfigProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // Reads the stored "config" (an empty map when there is none or preferences are not loaded).
    explicit WConfigProvider(QObject* parent = nullptr);

    const Json& config() const { return m_config; }
    bool fetching() const { return m_fetching; }
    bool fetched() const { return m_fetched; }

    // Fetches "/config" unless a fetch runs or one succeeded; yields true when this call applied
    // a new configuration. Never fails: a failed fetch yields false and a later call tries again.
    QCoro::Task<bool> initConfig();

    // The kit's own keys.
    bool isApk() const { return getter<bool>("is_apk", false); }
    std::optional<QString> contactEmail() const
    {
        return getter<std::optional<QString>>("contact_email", std::nullopt);
    }
    bool useIos26Widgets() const { return getter<bool>("use_ios26_widgets", false); }

    // The value of `key` when present, not null and of kind T; else `defaultValue`.
    template <class T> T getter(std::string_view key, const T& defaultValue) const
    {
        return WConfigLookup::get<T>(m_config, key, defaultValue);
    }

    // A copy of the key's list when every element is of kind T; else `defaultValue`.
    template <class T> QList<T> getterList(std::string_view key, const QList<T>& defaultValue) const
    {
        return WConfigLookup::getList<T>(m_config, key, defaultValue);
    }

    // A copy of the key's map; else `defaultValue`.
    Json getterMap(std::string_view key, const Json& defaultValue) const;

    // The configuration the previous run stored; an empty object when none, or when it cannot be
    // read (preferences not started, an unreadable copy).
    static Json storedConfig();

    // The provider above the navigator; nullptr before the navigator is mounted or when no
    // provider is mounted (then "failed to find WConfigProvider" is printed).
    static WConfigProvider* find();
    // The provider seen from `context` (the navigator when null). Throws std::logic_error when
    // there is no context or no provider.
    static WConfigProvider& read(const QObject* context = nullptr);
    // As read, and `view` is repainted after each change.
    static WConfigProvider& watch(QWidget* view);

signals:
    void changed();

private:

    Json m_config = Json::object();
    bool m_fetching = false;
    bool m_fetched = false;
};
