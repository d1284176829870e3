#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Leaves a page on an Escape that no view in its window took, and on the mouse's Back button,
// when the page is shown and nothing covers it: no route above the first (dialog, sheet, popup)
// and no loading overlay that blocks the window. `canLeave` adds the owner's own conditions.
// Owned by the page.
class PageLeaveKeys : public QObject {
    Q_OBJECT
public:
    PageLeaveKeys(QWidget* page, std::function<bool()> canLeave, std::function<void()> leave);

    // Whether the keys would leave the page now.
    bool canLeaveNow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_page;
    std::function<bool()> m_canLeave;
    std::function<void()> m_leave;
};
