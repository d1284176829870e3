/*
 * Holds one visibility flag and one width and passes each change on to the widgets and the
 * preferences. The layout and the toggle report back through callbacks that end in `setWidth` and
 * `setVisible`. `setVisible` needs both widgets built beforehand, `setWidth` only the layout.
 */
#include "shell/home/home_sidebar_chrome.h"

#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/layout/mac_titlebar_sidebar_toggle.h"

#include <QWidget>

#include <cmath>

HomeSidebarChrome::HomeSidebarChrome(QWidget* page)
    : QObject(page)
    , m_page(page)
{
    m_visible = WStorageUtils::getBool(QStringLiteral("mac_sidebar_visible")).value_or(true);
    // With no stored width the member's default of 240 stays.
    if (const std::optional<qint64> width = WStorageUtils::getInt(QStringLiteral("mac_sidebar_width")))
        m_width = double(*width);
}

MacResizableSidebarLayout* HomeSidebarChrome::buildLayout(WColor contentBackground, QWidget* sidebar, QWidget* content)
{
    m_layout = new MacResizableSidebarLayout({ .sidebarVisible = m_visible,
        .sidebarWidth = m_width,
        .onSidebarWidthChanged = [this](double width) { setWidth(width); },
        .contentBackground = contentBackground,
        .sidebar = sidebar,
        .content = content });
    return m_layout;
}

void HomeSidebarChrome::buildToggle()
{
    m_toggle = new MacTitlebarSidebarToggle(m_visible, [this] { toggle(); }, m_page);
    m_toggle->raise();
}

void HomeSidebarChrome::rebuildToggle()
{
    auto* toggle = new MacTitlebarSidebarToggle(m_visible, [this] { this->toggle(); }, m_page);
    m_toggle->hide();
    // Deleted only once control is back in the event loop, so a rebuild set off from the old
    // toggle's own handler does not destroy it while it runs.
    m_toggle->deleteLater();
    m_toggle = toggle;
    m_toggle->show();
    m_toggle->raise();
}

void HomeSidebarChrome::setVisible(bool visible)
{
    m_visible = visible;
    m_layout->setSidebarVisible(visible);
    m_toggle->setSidebarVisible(visible);
    spawn(WStorageUtils::putBool(QStringLiteral("mac_sidebar_visible"), visible), QStringLiteral("home.sidebarVisible"));
}

void HomeSidebarChrome::setWidth(double width)
{
    m_width = width;
    m_layout->setSidebarWidth(width);
    // Stored as a whole number: 240.6 is kept as 241, while the layout has the exact width until
    // the next start.
    spawn(WStorageUtils::putInt(QStringLiteral("mac_sidebar_width"), qint64(std::lround(width))),
        QStringLiteral("home.sidebarWidth"));
}
