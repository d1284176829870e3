#pragma once

#include "data/models/settings_model.h"

#include <QObject>

#include <optional>

// The user's server settings (hashtags and their switch), restored from the preference
// "settings" when they belong to the stored user.
class SettingsProvider : public QObject {
    Q_OBJECT
public:
    explicit SettingsProvider(QObject* parent = nullptr);

    const std::optional<SettingsModel>& settings() const { return m_settings; }
    void setSettings(std::optional<SettingsModel> settings);

    static SettingsProvider* find();

signals:
    void changed();

private:
    std::optional<SettingsModel> m_settings;
};
