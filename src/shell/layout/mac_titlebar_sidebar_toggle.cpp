/*
 * Floats a sidebar button at a fixed, scaled spot in its parent, with the icon and tooltip chosen
 * from the sidebar's visibility. A click just calls the callback; the symbol and text change when
 * the owner calls `setSidebarVisible` with the new state. The position is set at construction and
 * again when the metrics or the parent change.
 */
#include "shell/layout/mac_titlebar_sidebar_toggle.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_focus_order.h"
#include "kit/w_i18n.h"
#include "shell/layout/mac_tooltip.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

MacTitlebarSidebarToggle::MacTitlebarSidebarToggle(bool sidebarVisible, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent)
    , m_visible(sidebarVisible)
{
    m_button = new MacHoverIconButton(placement().width(), iconFor(sidebarVisible), std::move(onToggle));
    m_tooltip = new MacTooltip(wTr(tooltipKeyFor(sidebarVisible)), m_button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tooltip);
    // It sits in the title bar, above the page: the keyboard reaches it first.
    WFocusOrder::setLeading(this);
    place();
    connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, &MacTitlebarSidebarToggle::place);
}

QRectF MacTitlebarSidebarToggle::placement()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    // The height uses the horizontal scale `w` too, which keeps the button square when the two
    // scales differ.
    return QRectF(screen.w(99), screen.h(15.5), screen.w(28), screen.w(28));
}

MacNavIcon MacTitlebarSidebarToggle::iconFor(bool sidebarVisible)
{
    return sidebarVisible ? MacNavIcon::sidebarLeft : MacNavIcon::sidebarRight;
}

QLatin1StringView MacTitlebarSidebarToggle::tooltipKeyFor(bool sidebarVisible)
{
    return sidebarVisible ? Msg::homeHideMenu : Msg::homeShowMenu;
}

void MacTitlebarSidebarToggle::setSidebarVisible(bool visible)
{
    m_visible = visible;
    m_button->setIcon(iconFor(visible));
    m_tooltip->setTooltip(wTr(tooltipKeyFor(visible)));
}

bool MacTitlebarSidebarToggle::event(QEvent* event)
{
    // A new parent means new siblings, so the toggle has to be placed and raised above them again.
    if (event->type() == QEvent::ParentChange)
        place();
    return QWidget::event(event);
}

void MacTitlebarSidebarToggle::place()
{
    const QRectF rect = placement();
    // Where scaling leaves the lengths unchanged, the top of 15.5 rounds to 16, giving 99, 16, 28,
    // 28.
    setGeometry(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
        int(std::lround(rect.height())));
    // Over the sidebar and the content it floats above.
    if (parentWidget())
        raise();
}
