#pragma once

#include "kit/theme/w_system_appearance.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

enum class WThemeMode { light, dark, system };

// Where the switcher keeps the chosen mode: a text under a key. The app backs
// it with the preferences store.
class WThemeModeStore {
public:
    virtual ~WThemeModeStore() = default;
    virtual std::optional<QString> loadText(const QString& key) = 0;
    virtual void saveText(const QString& key, const QString& text) = 0;
};

// Holds the theme mode above the app's views. The mode chosen is stored and
// restored at the next start; `changed` tells the root to rebuild whenever the
// appearance in force may differ (a new mode, or the system's appearance
// changing while the mode is system). While alive it is the mounted switcher.
class WThemeModeSwitcher : public QObject {
    Q_OBJECT
public:
    static const QString kStorageKey; // "theme_mode"

    // The stored mode wins over `initialMode`. Without `appearance` the
    // process-wide WSystemAppearance is followed.
    explicit WThemeModeSwitcher(WThemeMode initialMode, std::shared_ptr<WThemeModeStore> store = nullptr,
        WSystemAppearance* appearance = nullptr, QObject* parent = nullptr);
    ~WThemeModeSwitcher() override;

    // The mounted switcher, or nullptr.
    static WThemeModeSwitcher* find();
    // Calls `slot` on `context` whenever the mounted switcher changes the appearance, for views
    // that resolve their looks when built and build them again. Nothing without a switcher.
    template <typename Receiver, typename Slot> static void followChanges(Receiver* context, Slot slot)
    {
        if (WThemeModeSwitcher* switcher = find())
            connect(switcher, &WThemeModeSwitcher::changed, context, slot);
    }

    WThemeMode mode() const { return m_mode; }
    // Applies the mode at once and stores it.
    void setMode(WThemeMode mode);
    WBrightness systemBrightness() const;

    // "light", "dark", "system".
    static QString idOf(WThemeMode mode);
    // "light" and "dark" name their modes; any other text is system.
    static WThemeMode fromId(const QString& id);

signals:
    void modeChanged(WThemeMode mode);
    void changed();

private:
    WThemeMode m_mode;
    std::shared_ptr<WThemeModeStore> m_store;
    QPointer<WSystemAppearance> m_appearance;
    QPointer<WThemeModeSwitcher> m_previous;
};
