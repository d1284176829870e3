#include "shell/startup/app_root.h"

#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "shell/navigation/mac_desktop_root.h"
#include "shell/startup/app_view.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/settings_provider.h"
#include "ui_kit/app/w_app_wrapper.h"
#include "ui_kit/app/w_error_widget.h"

#include <QVBoxLayout>

namespace {

// The theme mode lives in the preferences.
class PreferencesThemeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString& key) override { return WStorageUtils::getString(key); }
    void saveText(const QString& key, const QString& text) override
    {
        spawn(WStorageUtils::putString(key, text), QStringLiteral("theme_mode"));
    }
};

} // namespace

AppRoot::AppRoot(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppRoot"));
    // The kit's holders at once, then the subsystems' built with the root; the rest when first looked up.
    WKeys& keys = WKeys::instance();
    keys.mount(new SettingsProvider(this));
    keys.mount(new WConfigProvider(this));
    keys.mount(new WUserProvider(this));
    RootHolders::instance().mount(this);

    WScreenUtil::instance().attachWindow(parent ? parent : this);
    AppTheme::instance().init(true);
    m_switcher = new WThemeModeSwitcher(WThemeMode::system, std::make_shared<PreferencesThemeStore>(), nullptr, this);
    connect(m_switcher, &WThemeModeSwitcher::changed, this, &AppRoot::applyTheme);

    // Code without a view of its own reaches the interface through the navigator key; the root
    // view's start work already looks holders up while it is being built.
    keys.navigatorKey.mount(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every screen: the error view in place of one that fails to build, the app wrapper with the
    // platform hooks, then the sub pages, the navigator's overlays and the loading overlay.
    m_content = WErrorWidget::guard([] { return new App(); });
    auto* wrapper = new WAppWrapper(m_content);
    const MacDesktopRoot desktop = buildMacDesktopRoot(wrapper);
    layout->addWidget(desktop.root);
    applyTheme();
}

AppRoot::~AppRoot()
{
    WKeys& keys = WKeys::instance();
    keys.navigatorKey.unmount(this);
    keys.clearLazy();
}

void AppRoot::applyTheme()
{
    const QPalette themed = myTheme().themeData().toPalette();
    setPalette(themed);
    setAutoFillBackground(true);
    // Panels the platform layer opens over the whole window (share, print) take the window's
    // palette: give it the theme's background and text so their text stays readable in either mode.
    if (QWidget* top = window(); top != this) {
        QPalette outer = top->palette();
        for (const QPalette::ColorRole role : { QPalette::Window, QPalette::WindowText, QPalette::Text })
            outer.setColor(role, themed.color(role));
        top->setPalette(outer);
    }
    update();
}
