/*
 * Settles on one brightness from three stored inputs: an override, the desktop portal's colour
 * scheme and the palette. Each setter stores its input and calls update, which takes the strongest
 * input that has an answer and signals only a real change. When the platform is watched, the
 * constructor reads the environment and the palette at once, while the portal's answer and its
 * later changes arrive over D-Bus and go through the same setter.
 */
#include "kit/theme/w_system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

WBrightness paletteBrightness()
{
    // A palette needs a GUI application; without one the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return WBrightness::light;
    // Lightness runs from 0 to 255, so a window colour of #202020 (32) is dark and #F0F0F0 (240)
    // is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? WBrightness::dark
                                                                                : WBrightness::light;
}

// Older portals wrap the value in one more variant.
std::optional<uint> unwrapScheme(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value that is not a number becomes none, so update falls through to the palette.
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

} // namespace

WSystemAppearance& WSystemAppearance::instance()
{
    static WSystemAppearance* appearance = new WSystemAppearance(true); // lives as long as the process
    return *appearance;
}

WSystemAppearance::WSystemAppearance(bool watchPlatform, QObject* parent)
    : QObject(parent)
{
    if (!watchPlatform)
        return;
    m_override = parseOverride(qgetenv("OSTREL_APPEARANCE"));
    m_palette = paletteBrightness();
    // Palette changes are followed only if the application object exists by now, so create it
    // before the first call of instance().
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Gives a usable brightness before the portal has answered.
    update();
    watchPortal();
}

std::optional<WBrightness> WSystemAppearance::parseOverride(const QByteArray& text)
{
    const QByteArray value = text.trimmed().toLower();
    if (value == "dark")
        return WBrightness::dark;
    if (value == "light")
        return WBrightness::light;
    return std::nullopt;
}

void WSystemAppearance::setOverride(std::optional<WBrightness> brightness)
{
    m_override = brightness;
    update();
}

void WSystemAppearance::setPortalColorScheme(std::optional<uint> scheme)
{
    m_portalScheme = scheme;
    update();
}

void WSystemAppearance::setPaletteBrightness(WBrightness brightness)
{
    m_palette = brightness;
    update();
}

void WSystemAppearance::update()
{
    // An empty scheme equals neither 1 nor 2, so none and 0 both leave the palette's value. With
    // scheme 1 and an override of light the result is light.
    WBrightness next = m_palette;
    if (m_override)
        next = *m_override;
    else if (m_portalScheme == 1u)
        next = WBrightness::dark;
    else if (m_portalScheme == 2u)
        next = WBrightness::light;
    if (next == m_brightness)
        return;
    m_brightness = next;
    emit brightnessChanged(next);
}

bool WSystemAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events meant for other objects, hence the check
    // of the receiver.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        setPaletteBrightness(paletteBrightness());
    return QObject::eventFilter(watched, event);
}

void WSystemAppearance::watchPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the value is read, so that a change between the two steps is not missed.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: the palette answers until the portal does.
    QDBusMessage read
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    // Gives up after 3000 ms; the timeout arrives as an error reply and leaves the stored scheme
    // as it was.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return; // no portal, or it does not know the key: the palette decides
        setPortalColorScheme(unwrapScheme(reply.value()));
    });
}

void WSystemAppearance::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports changes of other settings as well, so group and key must both match.
    if (group == kAppearanceGroup && key == kColorSchemeKey)
        setPortalColorScheme(unwrapScheme(value.variant()));
}
