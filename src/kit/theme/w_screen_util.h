#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>

class QWidget;

// The screen-scaling layer. Lengths in design units scale with the window:
// `w` by its width, `h` by its height, `r` by the smaller of the two; `sp`
// text sizes are used as they stand (text scaling is off).
class WScreenUtil : public QObject {
    Q_OBJECT
public:
    // The design size before a window is known.
    static constexpr QSizeF kInitialDesignSize { 1280, 800 };
    // One design unit is this many window points once a window is attached.
    static constexpr double kDesignUnit = 0.9;

    static WScreenUtil& instance();

    // Follows the window's size from now on: screen size = the window's
    // logical size, design size = that size / 0.9.
    void attachWindow(QWidget* window);
    void setScreenSize(const QSizeF& size);
    void setDesignSize(const QSizeF& size);
    // Back to the start: design 1280 x 800, screen the same size, no window. The layout flag
    // stays as set.
    void reset();

    // Whether views take their tablet layout (the app sets it at start). Default: false.
    bool tabletLayout() const { return m_tabletLayout; }
    void setTabletLayout(bool tablet) { m_tabletLayout = tablet; }

    QSizeF screenSize() const { return m_screen; }
    QSizeF designSize() const { return m_design; }
    double screenWidth() const { return m_screen.width(); }
    double screenHeight() const { return m_screen.height(); }
    double scaleWidth() const { return m_screen.width() / m_design.width(); }
    double scaleHeight() const { return m_screen.height() / m_design.height(); }
    double scaleRadius() const;

    double w(double value) const { return value * scaleWidth(); }
    double h(double value) const { return value * scaleHeight(); }
    double r(double value) const { return value * scaleRadius(); }
    double sp(double value) const { return value; }
    // Fractions of the window's logical width and height.
    double sw(double fraction = 1) const { return fraction * screenWidth(); }
    double sh(double fraction = 1) const { return fraction * screenHeight(); }

signals:
    void metricsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WScreenUtil() = default;
    void followWindowSize(const QSize& size);

    QSizeF m_design = kInitialDesignSize;
    QSizeF m_screen = kInitialDesignSize;
    QPointer<QWidget> m_window;
    bool m_tabletLayout = false;
};

// Design-unit literals: 16_w, 8_h, 6_r, 13.5_sp.
inline double operator""_w(long double v)
{
    return WScreenUtil::instance().w(double(v));
}
inline double operator""_w(unsigned long long v)
{
    return WScreenUtil::instance().w(double(v));
}
inline double operator""_h(long double v)
{
    return WScreenUtil::instance().h(double(v));
}
inline double operator""_h(unsigned long long v)
{
    return WScreenUtil::instance().h(double(v));
}
inline double operator""_r(long double v)
{
    return WScreenUtil::instance().r(double(v));
}
inline double operator""_r(unsigned long long v)
{
    return WScreenUtil::instance().r(double(v));
}
inline double operator""_sp(long double v)
{
    return double(v);
}
inline double operator""_sp(unsigned long long v)
{
    return double(v);
}
