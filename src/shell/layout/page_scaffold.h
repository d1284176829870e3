#pragma once

#include "kit/theme/w_color.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// Where a page's floating button sits: at the bottom edge's end, centre or start.
enum class PageFloatingButtonLocation { endFloat, centerFloat, startFloat };

// The frame of one page: an optional title bar at the top, the body below it, a bottom sheet
// fixed to the bottom edge over the body and a floating button over everything, on a
// background colour.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    // The floating button keeps this far from the edges.
    static constexpr double kFloatingButtonMargin = 16;

    struct Params {
        QWidget* appBar = nullptr;
        QWidget* body = nullptr;
        QWidget* floatingButton = nullptr;
        std::optional<PageFloatingButtonLocation> floatingButtonLocation {};
        QWidget* bottomSheet = nullptr;
        // Kept for callers; the desktop has no on-screen keyboard to make room for.
        std::optional<bool> resizeToAvoidBottomInset {};
        WColor background = WColors::transparent;
    };

    explicit PageScaffold(Params params, QWidget* parent = nullptr);

    QWidget* appBar() const { return m_appBar; }
    QWidget* body() const { return m_body; }
    QWidget* floatingButton() const { return m_floatingButton; }
    QWidget* bottomSheet() const { return m_bottomSheet; }
    const WColor& background() const { return m_background; }
    std::optional<bool> resizeToAvoidBottomInset() const { return m_resizeToAvoidBottomInset; }
    PageFloatingButtonLocation floatingButtonLocation() const { return m_location; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_appBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_floatingButton;
    QPointer<QWidget> m_bottomSheet;
    PageFloatingButtonLocation m_location;
    std::optional<bool> m_resizeToAvoidBottomInset;
    WColor m_background;
};
