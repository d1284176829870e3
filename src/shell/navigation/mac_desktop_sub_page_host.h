#pragma once

#include "kit/ui/w_navigator_utils.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

// The scope above a shown sub page: the page frame finds it to pop its own sub page.
class MacEmbeddedSubPageScope : public QWidget {
    Q_OBJECT
public:
    using PopFunction = std::function<void(std::optional<QVariant> result)>;
    MacEmbeddedSubPageScope(PopFunction pop, QWidget* parent = nullptr);

    // The nearest scope above `context`, or nullptr.
    static MacEmbeddedSubPageScope* maybeOf(const QWidget* context);
    void pop(std::optional<QVariant> result = std::nullopt) const;

private:
    PopFunction m_pop;
};

// Shows the sub-page stack's top page over `child` (the main content area), in a box of the
// theme's background (neutral9 behind the recording page). The child stays built underneath.
// A back action that finds nothing else to pop closes the top sub page, and so do Escape and the
// mouse's Back button when nothing in the window takes them and nothing covers the page.
// Hosts may nest (the window's around the home page's): the innermost one shows the pages.
// Every page the kit pushes from inside the window lands on the sub-page stack.
class MacDesktopSubPageHost : public QWidget, public WPageHost {
    Q_OBJECT
    Q_INTERFACES(WPageHost)
public:
    explicit MacDesktopSubPageHost(QWidget* child, QWidget* parent = nullptr);
    ~MacDesktopSubPageHost() override;

    QCoro::Task<std::optional<QVariant>> pushPage(
        QWidget* context, QWidget* page, std::optional<QString> name) override;

    QWidget* child() const { return m_child; }
    // The frame of the shown sub page, or nullptr.
    QWidget* frame() const { return m_frame; }
    QWidget* shownView() const { return m_shown; }
    // The colour behind the shown page.
    QColor frameColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showTop();
    void connectBackAction();
    // Another host inside this one shows the pages instead.
    bool holdsInnerHost() const;
    static void refreshAll();

    QPointer<QWidget> m_child;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_shown;
    bool m_backConnected = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};
