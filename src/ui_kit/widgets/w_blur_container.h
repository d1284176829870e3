#pragma once

#include "kit/theme/w_color.h"

#include <QImage>
#include <QWidget>

// Shows its child over a blurred copy of whatever lies beneath it (Gaussian,
// sigma 8 both ways, edges clamped). The backdrop is captured from the views
// stacked below on every paint; the blur is redone only when the captured
// pixels changed. Where nothing can be captured (a top-level view, a native
// window beneath) it paints a translucent fill instead.
class WBlurContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSigma = 8;

    enum class Backdrop { notPainted, blurred, translucentFill };

    explicit WBlurContainer(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // What the last paint drew behind the child.
    Backdrop lastBackdrop() const { return m_backdrop; }
    int blurCount() const { return m_blurCount; }

    // The pixels beneath this view as its window draws them without it; null
    // when they cannot be captured.
    QImage captureBeneath() const;
    // The fill used when nothing can be captured: the theme's background at
    // 0.8 (white at 0.8 before a theme is set up).
    static WColor fallbackFill();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    Backdrop m_backdrop = Backdrop::notPainted;
    QImage m_captured;
    QImage m_blurred;
    int m_blurCount = 0;
    bool m_painting = false;
};
