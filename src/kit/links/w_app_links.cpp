#include "kit/links/w_app_links.h"

#include "kit/w_logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <qcorolocalsocket.h>

#include <chrono>

namespace {

// A receipt the sender waits for, so it exits only once the running instance has the link.
constexpr char kLinkReceipt[] = "ok\n";
// Guards against a running instance that accepts and never answers; never reached normally.
constexpr std::chrono::seconds kForwardGuard { 10 };
// A link longer than this is not one of ours.
constexpr qint64 kMaxLinkBytes = 64 * 1024;

QString appLinksDataFolder(const QString& dataFolder)
{
    const QString folder
        = dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder;
    return QDir(folder).absolutePath();
}

} // namespace

WAppLinks& WAppLinks::instance()
{
    static WAppLinks* links = new WAppLinks();
    return *links;
}

WAppLinks::~WAppLinks() = default;

std::optional<QUrl> WAppLinks::linkFromArguments(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    const QString& first = arguments.at(1);
    static const QRegularExpression ours(
        QStringLiteral("^pvn[a-z0-9+.-]*:"), QRegularExpression::CaseInsensitiveOption);
    if (!ours.match(first).hasMatch())
        return std::nullopt;
    const QUrl link(first);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

QString WAppLinks::serverName(const QString& dataFolder)
{
    const QByteArray digest
        = QCryptographicHash::hash(appLinksDataFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("ostrel-links-") + QString::fromLatin1(digest.left(24));
}

bool WAppLinks::listen(const QString& dataFolder)
{
    stopListening();
    const QString name = serverName(dataFolder);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // The lock holder owns the name: a socket file left behind by a dead process goes.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            WLogger(QStringLiteral("WAppLinks")).warning(QStringLiteral("cannot listen: ") + server->errorString());
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &WAppLinks::onConnection);
    m_server = server;
    return true;
}

void WAppLinks::stopListening()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

bool WAppLinks::isListening() const
{
    return m_server && m_server->isListening();
}

void WAppLinks::onConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            if (socket->bytesAvailable() > kMaxLinkBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QUrl link(QString::fromUtf8(socket->readLine()).trimmed());
            socket->write(kLinkReceipt);
            socket->disconnectFromServer();
            if (link.isValid() && !link.scheme().isEmpty())
                deliver(link);
        });
    }
}

void WAppLinks::deliver(const QUrl& link)
{
    emit linkReceived(link);
}

QCoro::Task<bool> WAppLinks::forward(QUrl link, QString dataFolder)
{
    QLocalSocket socket;
    auto sock = qCoro(socket);
    if (!co_await sock.connectToServer(serverName(dataFolder), QIODevice::ReadWrite, kForwardGuard))
        co_return false;
    socket.write(link.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        const QByteArray part = co_await sock.read(16, kForwardGuard);
        if (part.isEmpty())
            break;
        answer += part;
    }
    co_return answer == kLinkReceipt;
}
