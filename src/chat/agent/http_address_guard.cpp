/*
 * Decides whether a URL's host may be contacted. check() reduces the host to a list of addresses,
 * either the literal it spells or the answer of a name lookup, and isBlocked() judges them against
 * fixed ranges. An IPv6 address found to carry an IPv4 one is judged by the latter. Loopback is
 * kept apart from the ranges because the policy can allow it.
 */
#include "chat/agent/http_address_guard.h"

#include "kit/async/completer.h"

#include <QHostInfo>
#include <QList>
#include <QPair>

namespace {

using Subnet = QPair<QHostAddress, int>;

QList<Subnet> subnets(std::initializer_list<const char*> texts)
{
    QList<Subnet> list;
    for (const char* text : texts)
        list.append(QHostAddress::parseSubnet(QString::fromLatin1(text)));
    return list;
}

// Every IPv4 range that is not the public internet.
const QList<Subnet>& blockedV4()
{
    static const QList<Subnet> ranges = subnets({ "0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "169.254.0.0/16",
        "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24", "192.168.0.0/16", "198.18.0.0/15", "198.51.100.0/24",
        "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4" });
    return ranges;
}

const QList<Subnet>& blockedV6()
{
    static const QList<Subnet> ranges
        = subnets({ "::/128", "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8", "100::/64", "2001:db8::/32" });
    return ranges;
}

bool inAny(const QHostAddress& address, const QList<Subnet>& ranges)
{
    for (const Subnet& range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

// The IPv4 address an IPv6 address carries: mapped (::ffff:a.b.c.d), compatible (::a.b.c.d),
// NAT64 (64:ff9b::a.b.c.d) or 6to4 (2002:aabb:ccdd::).
std::optional<QHostAddress> embeddedV4(const QHostAddress& address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Joins four bytes in network order into one number: 10, 0, 0, 1 give 0x0a000001.
    auto v4At = [&bytes](int at) {
        return QHostAddress(quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16 | quint32(bytes[at + 2]) << 8
            | quint32(bytes[at + 3]));
    };
    bool zeroTen = true;
    for (int i = 0; i < 10; ++i)
        zeroTen = zeroTen && bytes[i] == 0;
    if (zeroTen && bytes[10] == 0xff && bytes[11] == 0xff)
        return v4At(12);
    if (zeroTen && bytes[10] == 0 && bytes[11] == 0) {
        // :: and ::1 are IPv6's own unspecified and loopback addresses.
        bool upperZero = bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0;
        if (!upperZero)
            return v4At(12);
        return std::nullopt;
    }
    // The eight bytes after this prefix must be zero as well; otherwise the address is judged as
    // plain IPv6.
    if (bytes[0] == 0x00 && bytes[1] == 0x64 && bytes[2] == 0xff && bytes[3] == 0x9b) {
        bool zero = true;
        for (int i = 4; i < 12; ++i)
            zero = zero && bytes[i] == 0;
        if (zero)
            return v4At(12);
    }
    if (bytes[0] == 0x20 && bytes[1] == 0x02)
        return v4At(2);
    return std::nullopt;
}

} // namespace

bool HttpAddressGuard::isBlocked(const QHostAddress& given) const
{
    // A null address can't be judged, so it counts as blocked.
    if (given.isNull())
        return true;
    QHostAddress address = given;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        if (const std::optional<QHostAddress> v4 = embeddedV4(address))
            address = *v4;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8"))))
            return !m_policy.allowLoopback;
        return inAny(address, blockedV4());
    }
    if (address == QHostAddress(QHostAddress::LocalHostIPv6))
        return !m_policy.allowLoopback;
    return inAny(address, blockedV6());
}

// The guard must outlive the returned task, since isBlocked() reads the policy after the lookup
// has been awaited.
QCoro::Task<std::optional<QString>> HttpAddressGuard::check(QUrl url) const
{
    QString host = url.host(QUrl::FullyDecoded).toLower();
    // A name may end in the root dot; with it removed, "localhost." meets the same test as
    // "localhost".
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        co_return kRefusal;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        if (m_policy.allowLoopback)
            co_return std::nullopt;
        co_return kRefusal;
    }
    QList<QHostAddress> addresses;
    // Null when the host is a name rather than an address; a literal needs no lookup.
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        addresses.append(literal);
    } else {
        Completer<QHostInfo> resolved;
        QHostInfo::lookupHost(host, [resolved](const QHostInfo& info) mutable { resolved.complete(info); });
        QCoro::Task<QHostInfo> waiting = resolved.future();
        const QHostInfo info = co_await std::move(waiting);
        if (info.error() != QHostInfo::NoError)
            co_return QStringLiteral("Error: ") + info.errorString();
        addresses = info.addresses();
    }
    // Without this test an empty answer would skip the loop below and count as allowed.
    if (addresses.isEmpty())
        co_return QStringLiteral("Error: Host not found");
    // One blocked address is enough to refuse the host, even when the others are public.
    for (const QHostAddress& address : addresses) {
        if (isBlocked(address))
            co_return kRefusal;
    }
    co_return std::nullopt;
}
