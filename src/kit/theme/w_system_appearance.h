#pragma once

#include "kit/w_event_emitter.h"

#include <QObject>

#include <optional>

class QDBusVariant;

// The platform's appearance (light or dark). Sources, strongest first: the
// environment variable OSTREL_APPEARANCE ("dark" or "light"), the desktop
// portal's colour scheme when it states a preference, the palette's lightness.
class WSystemAppearance : public QObject {
    Q_OBJECT
public:
    // The process-wide watcher of the platform.
    static WSystemAppearance& instance();

    // With `watchPlatform` the sources are read and followed; without, every
    // input comes from the setters (tests).
    explicit WSystemAppearance(bool watchPlatform, QObject* parent = nullptr);

    WBrightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == WBrightness::dark; }

    void setOverride(std::optional<WBrightness> brightness);
    // The portal's value: 1 prefers dark, 2 prefers light, 0 or none states nothing.
    void setPortalColorScheme(std::optional<uint> scheme);
    void setPaletteBrightness(WBrightness brightness);

    // "dark" or "light" (any case, blanks ignored); anything else is no override.
    static std::optional<WBrightness> parseOverride(const QByteArray& text);

signals:
    void brightnessChanged(WBrightness brightness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void watchPortal();
    void update();

    std::optional<WBrightness> m_override;
    std::optional<uint> m_portalScheme;
    WBrightness m_palette = WBrightness::light;
    WBrightness m_brightness = WBrightness::light;
};
