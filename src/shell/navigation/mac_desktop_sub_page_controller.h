#pragma once

#include "kit/async/completer.h"
#include "kit/ui/w_navigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// One open sub page: the page, the caller's name for it and the completer of its result.
struct MacDesktopSubPageEntry {
    QPointer<QWidget> view {};
    std::optional<QString> name {};
    Completer<std::optional<QVariant>> completer {};
};

// The stack of sub pages laid over the main window's content, bottom first. One per process;
// never persisted. Every page push of the application lands here.
class MacDesktopSubPageController : public QObject {
    Q_OBJECT
public:
    static MacDesktopSubPageController& instance();

    // Appends an entry (the same view or name twice makes two entries) and answers the value
    // the entry is popped with. Takes ownership of the view: it is deleted once popped.
    QCoro::Task<std::optional<QVariant>> push(QWidget* view, std::optional<QString> name = std::nullopt);
    // Removes the top entry and completes it with `result`; nothing on an empty stack.
    void pop(std::optional<QVariant> result = std::nullopt);
    // Takes the top page away as a user leaves it: once its guard (WLeaveGuard), if any, agrees.
    // `then` runs after it went, at once when no page is open, never when the page stays.
    void leave(std::optional<QVariant> result = std::nullopt, std::function<void()> then = {});

    const MacDesktopSubPageEntry* current() const { return m_entries.isEmpty() ? nullptr : &m_entries.last(); }
    bool hasSubPage() const { return !m_entries.isEmpty(); }
    const QList<MacDesktopSubPageEntry>& entries() const { return m_entries; }

    // Tests: pops everything.
    void resetForTesting();

signals:
    void changed();

private:
    MacDesktopSubPageController() = default;

    QList<MacDesktopSubPageEntry> m_entries;
};

// Pushes `view` as a sub page of the main window; the typed result fails with a type error
// when the page closes with a value of another type.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showMacDesktopSubPage(
    QWidget* context, QWidget* view, std::optional<QString> name = std::nullopt)
{
    Q_UNUSED(context)
    QCoro::Task<std::optional<QVariant>> closed = MacDesktopSubPageController::instance().push(view, std::move(name));
    const std::optional<QVariant> result = co_await closed;
    co_return wRouteResultAs<T>(result);
}

// Pops the top sub page once, with no result, when there is one.
void popMacDesktopSubPageIfOpen();
// The top sub page is the recording page: named "record", or a view that is a MacDesktopRecordPage.
bool isMacDesktopRecordPageOpen();
void popMacDesktopRecordPageIfOpen();
