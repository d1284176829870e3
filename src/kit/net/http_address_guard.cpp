/*
 * Decides whether the host of a URL may be contacted and, where a name had to be settled, which
 * address to connect to. check lets trusted origins through first, then handles localhost names,
 * then hosts written as addresses, and only for what remains asks resolve for a lookup. Every
 * address it weighs goes through isBlocked, which unwraps IPv4 carried inside IPv6 and compares
 * the result with the subnet tables. The methods are const and share only the policy; the tables
 * are built on first use and then stay fixed. A verdict with neither refusal nor address means
 * that the URL is used as written.
 */
#include "kit/net/http_address_guard.h"

#include "kit/async/completer.h"
#include "kit/async/spawn.h"

#include <QHostInfo>
#include <QList>
#include <QPair>

#include <algorithm>

namespace {

using AddressGuardSubnet = QPair<QHostAddress, int>;

// A text that parseSubnet cannot read becomes a null address with prefix -1, which matches
// nothing, so a mistyped range blocks nothing and raises no error.
QList<AddressGuardSubnet> addressGuardSubnets(std::initializer_list<const char*> texts)
{
    QList<AddressGuardSubnet> list;
    for (const char* text : texts)
        list.append(QHostAddress::parseSubnet(QString::fromLatin1(text)));
    return list;
}

// Every IPv4 range that is not the public internet.
const QList<AddressGuardSubnet>& addressGuardBlockedV4()
{
    static const QList<AddressGuardSubnet> ranges = addressGuardSubnets(
        { "0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "169.254.0.0/16", "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24",
            "192.168.0.0/16", "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4" });
    return ranges;
}

const QList<AddressGuardSubnet>& addressGuardBlockedV6()
{
    // ::1 is not listed, since isBlocked decides it by policy.
    static const QList<AddressGuardSubnet> ranges = addressGuardSubnets(
        { "::/128", "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8", "100::/64", "2001:db8::/32" });
    return ranges;
}

bool addressGuardInAny(const QHostAddress& address, const QList<AddressGuardSubnet>& ranges)
{
    for (const AddressGuardSubnet& range : ranges) {
        // isInSubnet is false when address and range are of different families, so an address must
        // be matched against the table of its own family.
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

// The IPv4 address an IPv6 address carries: mapped (::ffff:a.b.c.d), compatible (::a.b.c.d),
// NAT64 (64:ff9b::a.b.c.d) or 6to4 (2002:aabb:ccdd::).
std::optional<QHostAddress> addressGuardEmbeddedV4(const QHostAddress& address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Joins four bytes in network order: 7f 00 00 01 gives 0x7f000001, which is 127.0.0.1. The
    // cast to quint32 comes before the shift because a byte of 0x80 or more shifted by 24 would
    // overflow an int.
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
    // The eight bytes after the prefix must be zero for the last four to be read as IPv4:
    // 64:ff9b::a00:1 ends in 0a 00 00 01 and yields 10.0.0.1.
    if (bytes[0] == 0x00 && bytes[1] == 0x64 && bytes[2] == 0xff && bytes[3] == 0x9b) {
        bool zero = true;
        for (int i = 4; i < 12; ++i)
            zero = zero && bytes[i] == 0;
        if (zero)
            return v4At(12);
    }
    // Here the IPv4 part follows the two prefix bytes directly: 2002:c0a8:101:: yields c0 a8 01
    // 01, or 192.168.1.1.
    if (bytes[0] == 0x20 && bytes[1] == 0x02)
        return v4At(2);
    return std::nullopt;
}

} // namespace

bool HttpAddressGuard::isBlocked(const QHostAddress& given) const
{
    // Fails closed: an address that could not be parsed or filled in counts as blocked.
    if (given.isNull())
        return true;
    QHostAddress address = given;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        if (const std::optional<QHostAddress> v4 = addressGuardEmbeddedV4(address))
            address = *v4;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8"))))
            return !m_policy.allowLoopback;
        return addressGuardInAny(address, addressGuardBlockedV4());
    }
    if (address == QHostAddress(QHostAddress::LocalHostIPv6))
        return !m_policy.allowLoopback;
    return addressGuardInAny(address, addressGuardBlockedV6());
}

bool HttpAddressGuard::sameOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

bool HttpAddressGuard::isTrusted(const QUrl& url) const
{
    // Origins without a host are skipped, as two URLs with empty hosts could otherwise compare as
    // the same origin.
    return std::any_of(m_policy.trustedOrigins.begin(), m_policy.trustedOrigins.end(),
        [&url](const QUrl& origin) { return origin.isValid() && !origin.host().isEmpty() && sameOrigin(origin, url); });
}

// The cancel and the lookup both complete one shared answer, and the coroutine waits on that
// alone. A cancel thus releases the caller with a refusal while the lookup itself may still be
// running.
QCoro::Task<std::variant<QList<QHostAddress>, QString>> HttpAddressGuard::resolve(
    QString host, WCancelTokenPtr cancel) const
{
    using Answer = std::variant<QList<QHostAddress>, QString>;
    Completer<Answer> answered;
    // Lives in the coroutine frame. When it is destroyed, the cancel connection goes with it and a
    // system lookup that answers late no longer calls back.
    QObject context;
    if (cancel)
        QObject::connect(cancel.get(), &WCancelToken::cancelled, &context,
            [answered]() mutable { answered.complete(Answer(kRefusal)); });
    // A token emits its signal only once, so one cancelled earlier has to be noticed here; the
    // connection above would stay silent.
    if (cancel && cancel->isCancelled())
        co_return kRefusal;
    if (m_policy.resolve) {
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine's frame. Captures would die with the temporary lambda at the end of this
        // statement, while the coroutine may still be suspended.
        spawn(
            [](std::function<QCoro::Task<QList<QHostAddress>>(QString)> resolve, QString host,
                Completer<Answer> answered) -> QCoro::Task<void> {
                QCoro::Task<QList<QHostAddress>> resolving = resolve(host);
                answered.complete(Answer(co_await std::move(resolving)));
            }(m_policy.resolve, host, answered),
            QStringLiteral("HttpAddressGuard.resolve"));
    } else {
        QHostInfo::lookupHost(host, &context, [answered](const QHostInfo& info) mutable {
            if (info.error() != QHostInfo::NoError)
                answered.complete(Answer(QStringLiteral("Error: ") + info.errorString()));
            else
                answered.complete(Answer(info.addresses()));
        });
    }
    QCoro::Task<Answer> waiting = answered.future();
    co_return co_await std::move(waiting);
}

QCoro::Task<HttpAddressVerdict> HttpAddressGuard::check(QUrl url, WCancelTokenPtr cancel) const
{
    if (isTrusted(url))
        co_return HttpAddressVerdict {};
    QString host = url.host(QUrl::FullyDecoded).toLower();
    // Drops the root dot of a fully qualified name, so that "localhost." meets the same tests as
    // "localhost". A host of just "." becomes empty and is refused below.
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        co_return HttpAddressVerdict { kRefusal, std::nullopt };
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        // Never asked of the name server: the name is this machine whatever it answers.
        if (!m_policy.allowLoopback)
            co_return HttpAddressVerdict { kRefusal, std::nullopt };
        co_return HttpAddressVerdict { std::nullopt, QHostAddress(QHostAddress::LocalHost) };
    }
    // Parsing leaves the address null when the host is a name, which is what sends it on to the
    // lookup.
    const QHostAddress literal(host);
    if (!literal.isNull())
        co_return HttpAddressVerdict { isBlocked(literal) ? std::optional(kRefusal) : std::nullopt, std::nullopt };
    QCoro::Task<std::variant<QList<QHostAddress>, QString>> resolving = resolve(host, std::move(cancel));
    const std::variant<QList<QHostAddress>, QString> resolved = co_await std::move(resolving);
    if (const QString* failure = std::get_if<QString>(&resolved))
        co_return HttpAddressVerdict { *failure, std::nullopt };
    const QList<QHostAddress>& addresses = std::get<QList<QHostAddress>>(resolved);
    if (addresses.isEmpty())
        co_return HttpAddressVerdict { QStringLiteral("Error: Host not found"), std::nullopt };
    for (const QHostAddress& address : addresses) {
        if (isBlocked(address))
            co_return HttpAddressVerdict { kRefusal, std::nullopt };
    }
    co_return HttpAddressVerdict { std::nullopt, addresses.first() };
}
