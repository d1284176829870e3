#pragma once

#include "kit/theme/w_color.h"

#include <QObject>

class MacResizableSidebarLayout;
class MacTitlebarSidebarToggle;
class QWidget;

// The home page's sidebar frame: whether the sidebar shows and how wide it is (both kept in the
// preferences), the resizable layout that holds sidebar and content, and the title bar's toggle.
class HomeSidebarChrome : public QObject {
    Q_OBJECT
public:
    // Reads the stored visibility and width; `page` holds the toggle.
    explicit HomeSidebarChrome(QWidget* page);

    bool isVisible() const { return m_visible; }
    double width() const { return m_width; }
    MacResizableSidebarLayout* layout() const { return m_layout; }

    // The layout of `sidebar` beside `content`, at the stored visibility and width.
    MacResizableSidebarLayout* buildLayout(WColor contentBackground, QWidget* sidebar, QWidget* content);
    // The title bar's toggle, above the page's other children.
    void buildToggle();
    // A toggle built anew in the look now in force, in place of the old one.
    void rebuildToggle();

    void toggle() { setVisible(!m_visible); }
    void setVisible(bool visible);
    void setWidth(double width);

private:
    QWidget* m_page;
    bool m_visible = true;
    double m_width = 240;
    MacResizableSidebarLayout* m_layout = nullptr;
    MacTitlebarSidebarToggle* m_toggle = nullptr;
};
