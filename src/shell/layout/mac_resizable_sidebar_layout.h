#pragma once

#include "kit/theme/w_color.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QVariantAnimation;
class MacResizableSidebarLayout;

// The border between the sidebar and the content; while the sidebar is fully shown it can be
// dragged to resize the sidebar.
class MacSidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit MacSidebarDivider(MacResizableSidebarLayout* layout);

    bool isDragging() const { return m_dragging; }
    // Ends a drag under way without a further update.
    void cancelDrag();
    WColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MacResizableSidebarLayout* m_layout;
    bool m_tracking = false;
    bool m_dragging = false;
    double m_lastX = 0;
};

// The main window's sidebar at the left edge and the content beside it. The user drags the
// border to resize the sidebar; showing and hiding slide it in and out over 260 ms while the
// content keeps its width and moves to the middle. The host keeps the width and the
// visibility, stores them and hands them back in (`setSidebarWidth`, `setSidebarVisible`);
// the layout only reports a new width.
class MacResizableSidebarLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 180;
    static constexpr double kMaxWidth = 500;
    static constexpr double kDividerWidth = 2;
    static constexpr int kAnimationMs = 260;

    struct Params {
        bool sidebarVisible = true;
        // As the host keeps it, in window points.
        double sidebarWidth = kMinWidth;
        // Told a new width, already clamped.
        std::function<void(double width)> onSidebarWidthChanged {};
        WColor contentBackground = WColors::transparent;
        QWidget* sidebar = nullptr;
        QWidget* content = nullptr;
    };

    explicit MacResizableSidebarLayout(Params params, QWidget* parent = nullptr);

    // `width` between 180 and half of `available` (at most 500); 180 when half of `available`
    // is less than that.
    static double clampWidth(double width, double available);
    // The ease-in-out curve of the slide.
    static double easeInOut(double t);

    void setSidebarVisible(bool visible);
    void setSidebarWidth(double width);
    void setContentBackground(const WColor& color);
    // Puts `sidebar` in place of the sidebar shown now, which is deleted.
    void setSidebar(QWidget* sidebar);

    bool sidebarVisible() const { return m_visible; }
    const WColor& contentBackground() const { return m_contentBackground; }
    double sidebarWidth() const { return m_width; }
    // The width shown: the host's width clamped to this layout's width.
    double shownWidth() const;
    // 0 hidden, 1 shown, eased in between while sliding.
    double visibility() const;
    bool isDividerInteractive() const;
    bool isDragging() const { return m_divider->isDragging(); }

    QWidget* sidebar() const { return m_sidebar; }
    QWidget* content() const { return m_content; }
    QWidget* sidebarSide() const { return m_side; }
    MacSidebarDivider* divider() const { return m_divider; }
    QWidget* contentBox() const { return m_contentBox; }
    // The slide, 0 to 1 before the curve; tests move it with setCurrentTime.
    QVariantAnimation* visibilityController() const { return m_controller; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class MacSidebarDivider;
    void dragUpdate(double dx);
    void relayout();
    void scheduleClampReport();
    void reportClamp();
    void notifyWidth(double width);

    bool m_visible;
    double m_width;
    std::function<void(double)> m_onWidthChanged;
    WColor m_contentBackground;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_content;
    QWidget* m_side = nullptr;
    MacSidebarDivider* m_divider = nullptr;
    QWidget* m_contentBox = nullptr;
    QVariantAnimation* m_controller = nullptr;
    double m_t = 0;
    bool m_reportQueued = false;
    // The host width and the clamped width last reported for it.
    std::optional<std::pair<double, double>> m_reported;
};
