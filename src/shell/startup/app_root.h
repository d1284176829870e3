#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class WThemeModeSwitcher;

// The top of the interface: the state holders in their order, the theme-mode switcher and the
// root view. The design size follows the window (window size / 0.9); a theme change rebuilds the
// palette of everything below.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    // Holders built on their first lookup; later subsystems add theirs in the holder table's order.
    using LazyHolder = std::function<void()>;
    static QList<LazyHolder>& lazyHolders();
    // Puts a subsystem's registration at its `slot` of lazyHolders(), appending it the first time,
    // so that installing again replaces the earlier registration.
    static void placeLazyHolder(qsizetype& slot, LazyHolder holder);
    // Holders built with the root, after holders 1-3, in the order given; the root owns them.
    using StartHolder = std::function<QObject*(QObject* owner)>;
    static QList<StartHolder>& startHolders();
    // Puts a subsystem's holder at its `slot` of startHolders(), appending it the first time, so
    // that installing again replaces the earlier registration.
    static void placeStartHolder(qsizetype& slot, StartHolder holder);

    explicit AppRoot(QWidget* parent = nullptr);
    ~AppRoot() override;

    QWidget* content() const { return m_content; }

private:
    void applyTheme();

    WThemeModeSwitcher* m_switcher = nullptr;
    QWidget* m_content = nullptr;
};
