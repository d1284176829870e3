#pragma once

#include "kit/net/w_cancel_token.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

// What a request to an address from outside may reach beyond public addresses.
struct HttpAddressPolicy {
    // Only tests allow loopback, to talk to servers they start on this machine.
    bool allowLoopback = false;
    // Origins (scheme, host, port) reached whatever their addresses: the servers the app is
    // configured with. Nothing a note or the model writes adds to them.
    QList<QUrl> trustedOrigins;
    // Resolves a host name to its addresses, none when it has none (tests); the system's
    // resolver when empty.
    std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolve;
};

// The guard's answer for one address: a refusal, or where to connect.
struct HttpAddressVerdict {
    // The result text to give ("Error: …") when the address may not be reached.
    std::optional<QString> refusal;
    // The checked address to connect to instead of resolving the host again; none for a trusted
    // origin and for a host written as an address.
    std::optional<QHostAddress> address;
};

// Keeps requests to outside addresses off this machine and the networks around it: the host is
// resolved and refused when any of its addresses lies in a blocked range; the caller then
// connects to the address that was checked, so a second answer of the name server cannot
// lead elsewhere.
class HttpAddressGuard {
public:
    explicit HttpAddressGuard(HttpAddressPolicy policy = {})
        : m_policy(std::move(policy))
    { }

    static inline const QString kRefusal = QStringLiteral("Error: URL host is not allowed");

    // True when `address` (an IPv4-mapped or -embedded IPv6 address judged by its IPv4 part) lies
    // in a loopback, private, shared, link-local, unique-local, multicast, reserved or unspecified
    // range; loopback passes when the policy allows it.
    bool isBlocked(const QHostAddress& address) const;
    // Whether `url` has the scheme, host and port of a trusted origin.
    bool isTrusted(const QUrl& url) const;
    // Checks the URL's host; a cancel (the caller's deadline) ends a lookup still running with a
    // refusal.
    QCoro::Task<HttpAddressVerdict> check(QUrl url, WCancelTokenPtr cancel = {}) const;

    // Scheme, host and port (the scheme's default when the URL names none) are the same.
    static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    QCoro::Task<std::variant<QList<QHostAddress>, QString>> resolve(QString host, WCancelTokenPtr cancel) const;

    HttpAddressPolicy m_policy;
};
