#include "shell/startup/app_root.h"

#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "shell/startup/app_view.h"
#include "shell/startup/settings_provider.h"
#include "ui_kit/theme/app_theme.h"
#include "ui_kit/theme/w_theme_context.h"
#include "ui_kit/theme/w_theme_mode_switcher.h"
#include "ui_kit/w_screen_util.h"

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

QList<AppRoot::LazyHolder>& AppRoot::lazyHolders()
{
    static QList<LazyHolder> holders;
    return holders;
}

AppRoot::AppRoot(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppRoot"));
    // Holders 1-3 at once, in the table's order; the rest when first looked up.
    WKeys& keys = WKeys::instance();
    keys.mount(new SettingsProvider(this));
    keys.mount(new WConfigProvider(this));
    keys.mount(new WUserProvider(this));
    for (const LazyHolder& registerHolder : lazyHolders())
        registerHolder();

    WScreenUtil::instance().attachWindow(parent ? parent : this);
    AppTheme::instance().init(true);
    m_switcher = new WThemeModeSwitcher(WThemeMode::system, std::make_shared<PreferencesThemeStore>(), nullptr, this);
    connect(m_switcher, &WThemeModeSwitcher::changed, this, &AppRoot::applyTheme);

    // Code without a view of its own reaches the interface through the navigator key; the root
    // view's start work already looks holders up while it is being built.
    keys.navigatorKey.mount(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new App(this);
    layout->addWidget(m_content);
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
    setPalette(myTheme().themeData().toPalette());
    setAutoFillBackground(true);
    update();
}
