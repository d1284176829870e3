#pragma once

#include <QColor>
#include <QMainWindow>

// The single main window. Its content area starts at 1280x800 and never shrinks
// below 960x720; the background is chosen once from the appearance at set-up.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialContentSize{1280, 800};
    static constexpr QSize kMinimumContentSize{960, 720};

    explicit MainWindow(QWidget* parent = nullptr);

    // The widget the application library builds its root view into.
    QWidget* engineView() const { return m_engineView; }
    QColor backgroundColor() const { return m_background; }

    static const QColor& darkBackground();
    static const QColor& lightBackground();
    // "dark" or "light": OSTREL_APPEARANCE when set, else the palette's lightness.
    static bool systemAppearanceIsDark();

private:
    QWidget* m_engineView = nullptr;
    QColor m_background;
};
