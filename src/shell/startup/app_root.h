#pragma once

#include <QWidget>

#include <memory>

class QVBoxLayout;
class WThemeModeSwitcher;

// The top of the interface: the state holders (the kit's, then those the subsystems registered in
// RootHolders), the theme-mode switcher and the root view. The design size follows the window
// (window size / 0.9); a theme change rebuilds the palette of everything below.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(QWidget* parent = nullptr);
    ~AppRoot() override;

    QWidget* content() const { return m_content; }

private:
    void applyTheme();

    WThemeModeSwitcher* m_switcher = nullptr;
    QWidget* m_content = nullptr;
};
