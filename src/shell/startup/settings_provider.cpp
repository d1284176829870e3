#include "shell/startup/settings_provider.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

SettingsProvider::SettingsProvider(QObject* parent)
    : QObject(parent)
{
    const auto stored = WStorageUtils::getMap(QStringLiteral("settings"));
    const auto user = WStorageUtils::getMap(QStringLiteral("user"));
    if (!stored || !user)
        return;
    try {
        SettingsModel settings = SettingsModel::fromJson(*stored);
        const auto userId = user->find("id");
        if (settings.uid && userId != user->end() && userId->is_number_integer() && userId->get<qint64>() == *settings.uid)
            m_settings = std::move(settings);
    } catch (const std::exception& error) {
        WLogger(QStringLiteral("SettingsProvider")).warning(QString::fromUtf8(error.what()));
    }
}

void SettingsProvider::setSettings(std::optional<SettingsModel> settings)
{
    m_settings = std::move(settings);
    emit changed();
}

SettingsProvider* SettingsProvider::find() { return WKeys::find<SettingsProvider>(); }
