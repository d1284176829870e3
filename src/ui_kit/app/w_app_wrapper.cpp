#include "ui_kit/app/w_app_wrapper.h"

#include "kit/theme/w_system_appearance.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/w_platform_event_bridge.h"
#include "ui_kit/app/w_app_style.h"

#include <QVBoxLayout>

WAppWrapper::WAppWrapper(QWidget* child, QWidget* parent, WSystemAppearance* appearance)
    : QWidget(parent)
    , m_child(child)
{
    // Installing restyles the views already built (the child) as well as those built later.
    m_installedStyle = WAppStyle::install();
    m_keyboardFocus = new WKeyboardFocus(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);

    // A child of the wrapper: once the wrapper is gone, a pending brightness read is dropped.
    m_bridge = new WPlatformEventBridge(this, [appearance] {
        return (appearance ? *appearance : WSystemAppearance::instance()).isDark() ? WBrightness::dark
                                                                                   : WBrightness::light;
    });
    QObject::connect(appearance ? appearance : &WSystemAppearance::instance(), &WSystemAppearance::brightnessChanged,
        m_bridge, [bridge = m_bridge](WBrightness) { bridge->scheduleBrightnessCheck(); });
    connect(m_bridge, &WPlatformEventBridge::brightnessReported, this, [this](WBrightness brightness) {
        m_logger.warning(QStringLiteral("PlatformBrightness: ") + wBrightnessName(brightness));
    });
    connect(m_bridge, &WPlatformEventBridge::lifecycleReported, this, [this](WAppLifecycleState state) {
        m_logger.warning(QStringLiteral("AppLifecycleState: ") + wLifecycleStateName(state));
    });
}

WAppWrapper::~WAppWrapper()
{
    // Off the platform before the child views go.
    delete m_bridge;
    m_bridge = nullptr;
    if (m_installedStyle)
        WAppStyle::uninstall();
}
