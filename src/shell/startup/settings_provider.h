#pragma once

#include "data/models/settings_model.h"

#include <QObject>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// The user's server settings (hashtags and their switch), restored from the preference
// "settings" when they belong to the stored user, and the home page's pinned features (at most
// two ids, most recently pinned first, kept in the cache row "pinnedFeatures").
class SettingsProvider : public QObject {
    Q_OBJECT
public:
    explicit SettingsProvider(QObject* parent = nullptr);

    const std::optional<SettingsModel>& settings() const { return m_settings; }
    // Holds and stores (preference "settings"; none removes it) without telling anyone: for a
    // caller that notifies once it has changed more.
    void assignSettings(std::optional<SettingsModel> settings);
    // As assignSettings, then notifies.
    void setSettings(std::optional<SettingsModel> settings);
    // Forgets the settings (sign-out); the pinned features stay.
    void clear();
    // The user's hashtags: the record's `data.tags`, empty without a record or data.
    QStringList tags() const;

    static SettingsProvider* find();
    // The holder seen from `context` (the navigator's when none); throws when there is none.
    static SettingsProvider& read(const QObject* context = nullptr);
    // As read, and `view` repaints after each change.
    static SettingsProvider& watch(QWidget* view);

    const QStringList& pinnedFeatures() const { return m_pinnedFeatures; }
    // Unpins a pinned id; pins another one first, unless two are pinned already (then only the
    // toast "sheet.feature.hint" shows). Completes once the list is stored; then tracks it and
    // notifies.
    QCoro::Task<void> toggleFeaturePinned(QString id);
    // Reads the stored pinned list and notifies; the constructor schedules it after the first
    // frame. A missing row changes nothing; an unreadable one gives the empty list.
    QCoro::Task<void> loadPinnedFeatures();
    // The ids of a stored row: a JSON list of texts, else empty.
    static QStringList parsePinnedFeatures(const QString& text);
    static constexpr int kMaxPinnedFeatures = 2;

signals:
    void changed();

private:
    std::optional<SettingsModel> m_settings;
    QStringList m_pinnedFeatures;
};
