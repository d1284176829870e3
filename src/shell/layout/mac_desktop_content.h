#pragma once

#include <QWidget>

// The content area of the main window: the child clear of the title bar and the side edges,
// and the narrow-window rules the content follows.
class MacDesktopContent : public QWidget {
    Q_OBJECT
public:
    // Below this window width, in window points, the narrow layout shows.
    static constexpr double kNarrowBelow = 1280;

    explicit MacDesktopContent(QWidget* child = nullptr, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

    static double horizontalInset(); // 48 w
    static double topInset(); // 20 h
    static double navHeight(); // 48 h

    // The context's window is narrower than 1280 points (a width that compares with nothing
    // counts as not narrow).
    static bool isNarrowWidth(const QWidget* context);
    static bool isNarrowWindowWidth(double windowWidth);
    // 0 from 1280 points up; below, 40 w growing towards 64 w between 960 and 1280 points.
    static double narrowContentExtraHorizontalInsetFor(const QWidget* context);
    static double narrowExtraInsetForWindowWidth(double windowWidth);
    // One column of notes in a narrow window, else the responsive count.
    static int notesCrossAxisCount(const QWidget* context);

private:
    void applyInsets();

    QWidget* m_child;
};
