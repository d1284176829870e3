#pragma once

#include "shell/layout/mac_hover_icon_button.h"

#include <QRectF>
#include <QWidget>

#include <functional>

class MacTooltip;

// The title-bar button that shows and hides the sidebar, placed right of the window's own
// buttons. Its parent should span the window from its top-left corner.
class MacTitlebarSidebarToggle : public QWidget {
    Q_OBJECT
public:
    MacTitlebarSidebarToggle(bool sidebarVisible, std::function<void()> onToggle, QWidget* parent = nullptr);

    // 28 w square, 99 w from the window's left and 15.5 h from its top.
    static QRectF placement();
    // The sidebar-right symbol while the sidebar is hidden, sidebar-left while it is shown.
    static MacNavIcon iconFor(bool sidebarVisible);
    // "home.show_menu" while hidden, "home.hide_menu" while shown.
    static QLatin1StringView tooltipKeyFor(bool sidebarVisible);

    void setSidebarVisible(bool visible);
    bool sidebarVisible() const { return m_visible; }
    MacHoverIconButton* button() const { return m_button; }
    MacTooltip* tooltip() const { return m_tooltip; }

protected:
    bool event(QEvent* event) override;

private:
    void place();

    bool m_visible;
    MacHoverIconButton* m_button;
    MacTooltip* m_tooltip;
};
