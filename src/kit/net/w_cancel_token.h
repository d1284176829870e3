#pragma once

#include "kit/w_exception.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Lets a caller cancel a request. Cancelling aborts the request's reply; the request then fails
// with the reason when it is a WException, with an "error" of the reason's text for a text
// reason, and with the cancelled text without a reason. Once cancelled a token stays cancelled:
// a request started with it fails at once.
class WCancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<WCancelToken> create() { return std::make_shared<WCancelToken>(); }

    // Only the first cancellation counts.
    void cancel();
    void cancel(const WException& reason);
    void cancel(const QString& reasonText);

    bool isCancelled() const { return m_cancelled; }
    const std::optional<WException>& reason() const { return m_reason; }
    const std::optional<QString>& reasonText() const { return m_reasonText; }

signals:
    void cancelled();

private:
    void finish();

    bool m_cancelled = false;
    std::optional<WException> m_reason;
    std::optional<QString> m_reasonText;
};

using WCancelTokenPtr = std::shared_ptr<WCancelToken>;
