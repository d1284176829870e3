#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

// What the HTTP tool may reach beyond public addresses. Only tests widen it, to talk to servers
// they start on this machine; nothing in the app's settings or environment does.
struct HttpAddressPolicy {
    bool allowLoopback = false;
};

// Keeps the model's requests off this machine and the networks around it: the host is resolved
// and refused when any of its addresses lies in a blocked range.
class HttpAddressGuard {
public:
    explicit HttpAddressGuard(HttpAddressPolicy policy = {})
        : m_policy(policy)
    { }

    static inline const QString kRefusal = QStringLiteral("Error: URL host is not allowed");

    // True when `address` (an IPv4-mapped or -embedded IPv6 address judged by its IPv4 part) lies
    // in a loopback, private, shared, link-local, unique-local, multicast, reserved or unspecified
    // range; loopback passes when the policy allows it.
    bool isBlocked(const QHostAddress& address) const;
    // None when every address of the URL's host may be reached; else the result text to give.
    QCoro::Task<std::optional<QString>> check(QUrl url) const;

private:
    HttpAddressPolicy m_policy;
};
