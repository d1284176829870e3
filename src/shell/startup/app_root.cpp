#include "shell/startup/app_root.h"

#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/layout/page_layout_hooks.h"
#include "shell/navigation/mac_desktop_root.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/startup/app_view.h"
#include "shell/startup/root_holders.h"
#include "ui_kit/app/w_app_wrapper.h"
#include "ui_kit/app/w_error_widget.h"
#include "ui_kit/app/w_navigator_pop_hooks.h"
#include "shell/startup/settings_provider.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/theme/w_screen_util.h"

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

// Page frames and the error view ask the navigator whether and how to go back.
void wireNavigation(const MacDesktopRoot& desktop)
{
    WNavigatorPopHooks::setCanPop([](const QWidget* context) {
        WNavigator* navigator = WNavigator::of(context);
        return navigator && navigator->canPop();
    });
    WNavigatorPopHooks::setSafePop([](QWidget* context) { WNavigatorUtils::safePop(context); });
    PageLayoutHooks::instance().setEmbeddedScopeLookup([](const QWidget* context) -> std::function<void()> {
        const MacEmbeddedSubPageScope* scope = MacEmbeddedSubPageScope::maybeOf(context);
        if (!scope)
            return {};
        return [scope = QPointer<const MacEmbeddedSubPageScope>(scope)] {
            if (scope)
                scope->pop();
        };
    });
    QObject::connect(desktop.navigator, &WNavigator::routesChanged, &PageLayoutHooks::instance(),
        [] { PageLayoutHooks::instance().notifyChanged(); });
    // Both live for the process: connect them once.
    static const QMetaObject::Connection subPages = QObject::connect(&MacDesktopSubPageController::instance(),
        &MacDesktopSubPageController::changed, &PageLayoutHooks::instance(), &PageLayoutHooks::notifyChanged);
    Q_UNUSED(subPages);
}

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
    wireNavigation(desktop);
    applyTheme();
}

AppRoot::~AppRoot()
{
    WKeys& keys = WKeys::instance();
    keys.navigatorKey.unmount(this);
    keys.clearLazy();
    WNavigatorPopHooks::reset();
    PageLayoutHooks::instance().reset();
}

void AppRoot::applyTheme()
{
    setPalette(myTheme().themeData().toPalette());
    setAutoFillBackground(true);
    update();
}
