#pragma once

#include <QObject>
#include <QVariant>

#include <QCoroSignal>
#include <qcorotask.h>

// A one-shot answer of a platform view (a sheet, a file dialog). The waiting coroutine owns
// it, so the answer reaches the waiter even when the view is destroyed first.
class WPlatformDone : public QObject {
    Q_OBJECT
public:
    // The first answer wins.
    void finish(const QVariant& value)
    {
        if (m_done)
            return;
        m_done = true;
        m_value = value;
        emit done(value);
    }

    bool isDone() const { return m_done; }

    QCoro::Task<QVariant> wait()
    {
        if (m_done)
            co_return QVariant(m_value);
        const QVariant value = co_await qCoro(this, &WPlatformDone::done);
        co_return value;
    }

signals:
    void done(const QVariant& value);

private:
    bool m_done = false;
    QVariant m_value;
};
