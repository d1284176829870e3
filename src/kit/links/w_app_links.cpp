/*
 * Passes links and files from a later start of the application to the instance already running,
 * over a local socket. The later start builds a WHandover from its arguments, and `forward` writes
 * it as one URL per line, closed by an empty line. The running instance, after `listen`, reads
 * those lines in `onConnection`, sorts them into links and files, answers with a receipt and emits
 * its signals. Both sides derive the socket's path through `socketPath`, so they meet only when
 * data folder and environment agree. Each checks the other end's user before it exchanges data.
 */
#include "kit/links/w_app_links.h"

#include "kit/w_logger.h"
#include "kit/w_path_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <qcorolocalsocket.h>

#include <chrono>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A receipt the sender waits for, so it exits only once the running instance has what it sent;
// "no" when nothing it sent was taken.
constexpr char kHandoverTaken[] = "ok\n";
constexpr char kHandoverRefused[] = "no\n";
// Guards against a running instance that accepts and never answers; never reached normally.
constexpr std::chrono::seconds kForwardGuard { 10 };
// A handover longer than this is not one a start of ours sends.
constexpr qint64 kMaxHandoverBytes = 256 * 1024;

WLogger appLinksLog()
{
    return WLogger(QStringLiteral("WAppLinks"));
}

QString appLinksDataFolder(const QString& dataFolder)
{
    const QString folder
        = dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder;
    // `socketPath` hashes this text, so the listener and a later start must arrive at the same
    // string.
    return QDir(folder).absolutePath();
}

uint appLinksOwnUid()
{
    return uint(::geteuid());
}

// The socket's folder ready for a listener: made when missing, mode 0700; a folder of another
// user, or anything else in its place, is refused.
bool appLinksPrepareFolder(const QString& folder, QString* why)
{
    using Trust = WPathUtils::FolderTrust;
    // The mask 077 used below picks the group and other bits: 0755 gives 055 and is narrowed to
    // 0700, while 0700 gives 0 and is left alone.
    uint mode = 0;
    const Trust trust = WPathUtils::folderTrust(folder, appLinksOwnUid(), &mode);
    const QByteArray path = QFile::encodeName(folder);
    if (trust == Trust::missing || trust == Trust::unreadable) {
        // The parents get default permissions, but the last folder is made by `mkdir` with its
        // final mode, so it never exists with a wider one. If something unreadable already has
        // that name, `mkdir` fails and the folder is refused.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || ::mkdir(path.constData(), 0700) != 0) {
            *why = QStringLiteral("cannot make ") + folder;
            return false;
        }
    } else if ((trust == Trust::trusted || trust == Trust::writableByOthers) && (mode & 077) != 0) {
        // Our own folder: narrowed rather than refused.
        ::chmod(path.constData(), 0700);
    }
    // Judged afresh after the changes: the result of `chmod` is not looked at, so this test
    // decides.
    return WAppLinks::isPrivateFolder(folder, appLinksOwnUid(), why);
}

// One handed-over line: a link of ours, or a file URL naming an absolute local path.
enum class HandoverItem { link, file, refused };

HandoverItem handoverItemKind(const QUrl& url)
{
    if (!url.isValid())
        return HandoverItem::refused;
    if (WAppLinks::isOurLink(url))
        return HandoverItem::link;
    if (url.isLocalFile() && url.host().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && QDir::isAbsolutePath(url.toLocalFile()))
        return HandoverItem::file;
    return HandoverItem::refused;
}

// What one connection has sent so far.
struct HandoverReading {
    QList<QUrl> links;
    QStringList files;
    // Adds up the lines of the whole connection, newlines included, so many short lines reach the
    // limit just as one long line does.
    qint64 bytes = 0;
};

} // namespace

WAppLinks& WAppLinks::instance()
{
    // Made at the first call and never deleted, so its destructor does not run at exit.
    static WAppLinks* links = new WAppLinks();
    return *links;
}

WAppLinks::~WAppLinks() = default;

bool WAppLinks::isOurLink(const QUrl& link)
{
    // The scheme has to start with `pvn`: `pvn` and `PVN-x` match, `xpvn` does not.
    static const QRegularExpression ours(
        QStringLiteral("^pvn[a-z0-9+.-]*$"), QRegularExpression::CaseInsensitiveOption);
    return link.isValid() && ours.match(link.scheme()).hasMatch();
}

WHandover WAppLinks::handoverFromArguments(const QStringList& arguments, const QString& workingFolder)
{
    QStringList words;
    bool optionsEnded = false;
    // Argument 0 is the program itself. In `app --app-library x a.txt` the option and its value
    // `x` are passed over and `a.txt` remains; after `--`, a word such as `-a.txt` is kept too.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            // The executable's one option that takes a value of its own.
            if (argument == QLatin1String("--app-library") || argument == QLatin1String("-app-library"))
                ++i;
        } else {
            words.append(argument);
        }
    }
    WHandover handover;
    static const QRegularExpression linkText(
        QStringLiteral("^pvn[a-z0-9+.-]*:"), QRegularExpression::CaseInsensitiveOption);
    if (!words.isEmpty() && linkText.match(words.first()).hasMatch()) {
        const QUrl link(words.first());
        if (link.isValid())
            handover.link = link;
        // A first word that looks like a link settles the matter: the other words are ignored, and
        // an invalid link gives an empty handover.
        return handover;
    }
    const QDir base(workingFolder.isEmpty() ? QDir::currentPath() : workingFolder);
    for (const QString& word : std::as_const(words)) {
        QString path = word;
        // The desktop may pass a file as its "file:" address.
        if (word.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(word);
            if (handoverItemKind(url) != HandoverItem::file)
                continue;
            path = url.toLocalFile();
        }
        // An absolute path ignores the base folder. Folders and paths that do not exist are
        // dropped without a message.
        const QFileInfo file(base, path);
        if (file.isFile())
            handover.files.append(file.absoluteFilePath());
    }
    return handover;
}

QString WAppLinks::socketPath(const QString& dataFolder)
{
    const QString data = appLinksDataFolder(dataFolder);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, appLinksOwnUid())) {
        // The digest gives each data folder a socket of its own in the shared runtime folder. Its
        // first 24 hex digits make a name of 37 characters, which matters because the system
        // limits the length of socket paths.
        const QByteArray digest = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex();
        return QDir(runtime).filePath(QStringLiteral("ostrel-links-") + QString::fromLatin1(digest.left(24)));
    }
    // The socket gets a subfolder, so `listen` narrows the mode of `run` and not that of the data
    // folder.
    return QDir(data).filePath(QStringLiteral("run/links"));
}

bool WAppLinks::isPrivateFolder(const QString& folder, uint uid, QString* why)
{
    const auto refuse = [&](const QString& reason) {
        if (why)
            *why = folder + QStringLiteral(": ") + reason;
        return false;
    };
    switch (WPathUtils::folderTrust(folder, uid)) {
    case WPathUtils::FolderTrust::trusted:
        return true;
    case WPathUtils::FolderTrust::missing:
    case WPathUtils::FolderTrust::unreadable:
        return refuse(QStringLiteral("missing"));
    case WPathUtils::FolderTrust::notAFolder:
        return refuse(QStringLiteral("not a folder"));
    case WPathUtils::FolderTrust::foreignOwner:
        return refuse(QStringLiteral("owned by another user"));
    case WPathUtils::FolderTrust::writableByOthers:
        return refuse(QStringLiteral("others may write to it"));
    }
    return false;
}

bool WAppLinks::peerRunsAs(qintptr socketDescriptor, uint uid)
{
    struct ucred peer { };
    socklen_t size = sizeof(peer);
    // The kernel fills in these credentials, not the peer. The structure starts zeroed and uid 0
    // is root, so a failed or short answer must not reach the comparison.
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof(peer))
        return false;
    return uint(peer.uid) == uid;
}

bool WAppLinks::listen(const QString& dataFolder)
{
    // A second call replaces the earlier listener; if it then fails, nothing is listening.
    stopListening();
    const QString path = socketPath(dataFolder);
    QString why;
    if (!appLinksPrepareFolder(QFileInfo(path).absolutePath(), &why)) {
        appLinksLog().warning(QStringLiteral("cannot listen for links: ") + why);
        return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // The lock holder owns the name: a socket file left behind by a dead process goes.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            appLinksLog().warning(
                QStringLiteral("cannot listen for links on ") + path + QStringLiteral(": ") + server->errorString());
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
        // Deletion is deferred, so this may be called from a slot that the server itself
        // triggered. Accepted sockets are the server's children and go with it, which ends
        // handovers still under way.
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
        // Connected before the user check, so that an aborted socket is freed as well.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerRunsAs(socket->socketDescriptor(), appLinksOwnUid())) {
            appLinksLog().warning(QStringLiteral("refused a connection from another user"));
            socket->abort();
            continue;
        }
        // A handover may arrive over several `readyRead` signals; the lambda shares this state
        // between them.
        auto reading = std::make_shared<HandoverReading>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reading]() {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                reading->bytes += line.size();
                if (reading->bytes > kMaxHandoverBytes) {
                    socket->abort();
                    return;
                }
                const QByteArray text = line.trimmed();
                if (!text.isEmpty()) {
                    // `forward` sends fully encoded URLs, so strict parsing accepts them, while
                    // malformed text becomes an invalid URL and is refused.
                    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
                    switch (handoverItemKind(url)) {
                    case HandoverItem::link:
                        reading->links.append(url);
                        break;
                    case HandoverItem::file:
                        reading->files.append(QDir::cleanPath(url.toLocalFile()));
                        break;
                    case HandoverItem::refused:
                        appLinksLog().warning(QStringLiteral("refused a handed-over item that is neither a link of "
                                                             "ours nor a file"));
                        break;
                    }
                    continue;
                }
                // An empty line ends the handover.
                const bool taken = !reading->links.isEmpty() || !reading->files.isEmpty();
                // The receipt is written before the signals go out, and `disconnectFromServer`
                // lets pending bytes leave before it closes. One accepted item is enough for "ok",
                // even when others were refused.
                socket->write(taken ? kHandoverTaken : kHandoverRefused);
                socket->disconnectFromServer();
                for (const QUrl& link : std::as_const(reading->links))
                    deliver(link);
                if (!reading->files.isEmpty())
                    deliverFiles(reading->files);
                *reading = {};
                return;
            }
            // Text without a newline never enters the loop above, so its size is checked here:
            // more than 262144 waiting bytes end the connection.
            if (socket->bytesAvailable() > kMaxHandoverBytes)
                socket->abort();
        });
    }
}

void WAppLinks::deliver(const QUrl& link)
{
    emit linkReceived(link);
}

void WAppLinks::deliverFiles(const QStringList& files)
{
    emit filesReceived(files);
}

// True only when the running instance confirmed that it took something. The parameters are taken
// by value because a coroutine may outlive its caller's temporaries while it waits.
QCoro::Task<bool> WAppLinks::forward(WHandover handover, QString dataFolder)
{
    if (handover.isEmpty())
        co_return false;
    const QString path = socketPath(dataFolder);
    QString why;
    if (!isPrivateFolder(QFileInfo(path).absolutePath(), appLinksOwnUid(), &why)) {
        appLinksLog().warning(QStringLiteral("no running instance of this user to hand over to: ") + why);
        co_return false;
    }
    QLocalSocket socket;
    auto sock = qCoro(socket);
    if (!co_await sock.connectToServer(path, QIODevice::ReadWrite, kForwardGuard))
        co_return false;
    // Checked before the first write, so another user's process learns nothing of the links or
    // file names.
    if (!peerRunsAs(socket.socketDescriptor(), appLinksOwnUid())) {
        appLinksLog().warning(QStringLiteral("the socket ") + path + QStringLiteral(" belongs to another user"));
        socket.abort();
        co_return false;
    }
    QByteArray message;
    // Full encoding keeps each item on one line: a newline in a file name becomes `%0A`. It also
    // turns `?` and `#` in a file name into `%3F` and `%23`, which the receiver would otherwise
    // refuse as query or fragment.
    if (handover.link)
        message += handover.link->toString(QUrl::FullyEncoded).toUtf8() + '\n';
    for (const QString& file : std::as_const(handover.files))
        message += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8() + '\n';
    // Each item already ends in a newline, so this extra one forms the empty line that ends the
    // handover.
    socket.write(message + '\n');
    QByteArray answer;
    // The receipt may come in pieces, such as "o" and then "k\n". An empty read means the guard
    // time ran out or the connection closed; the answer then does not match and the result is
    // false.
    while (!answer.endsWith('\n')) {
        const QByteArray part = co_await sock.read(16, kForwardGuard);
        if (part.isEmpty())
            break;
        answer += part;
    }
    co_return answer == kHandoverTaken;
}
