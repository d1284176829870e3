#pragma once

#include <QObject>

#include <functional>

class QWidget;

// What page frames ask of the navigation around them. Start-up wires both questions to the
// sub-page stack and the navigator's route list, and calls `notifyChanged` whenever either
// moves; until then no page is embedded and none is covered.
class PageLayoutHooks : public QObject {
    Q_OBJECT
public:
    // The pop operation of the nearest in-window sub-page scope above `context`; empty when
    // the view is not inside a sub page.
    using ScopeLookup = std::function<std::function<void()>(const QWidget* context)>;
    // Whether the navigator's current route is a stacked modal sheet that `page` is not part of.
    using SheetCheck = std::function<bool(const QWidget* page)>;

    static PageLayoutHooks& instance();

    void setEmbeddedScopeLookup(ScopeLookup lookup);
    void setCoveredByModalSheet(SheetCheck check);

    std::function<void()> embeddedScopePop(const QWidget* context) const;
    bool isEmbedded(const QWidget* context) const { return bool(embeddedScopePop(context)); }
    bool coveredByModalSheet(const QWidget* page) const;

    // Pages look again at their scope and at the sheets over them.
    void notifyChanged();
    // Back to no answers (tests).
    void reset();

signals:
    void changed();

private:
    PageLayoutHooks() = default;

    ScopeLookup m_scopeLookup;
    SheetCheck m_sheetCheck;
};
