#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <optional>
#include <utility>

class QLocalServer;

// What a start of the executable was given to open: a link of ours ("pvn...:") as its first
// argument, or files named on its command line (absolute paths of files that exist).
struct WHandover {
    std::optional<QUrl> link;
    QStringList files;

    bool isEmpty() const { return !link && files.isEmpty(); }
};

// The links and files that reach the app from outside, as two streams: what the process was
// started with (its launch link and files) and what every later start of the executable hands
// over. The running instance listens on a local socket in a folder only this user can reach; a
// later start hands over only to a listener of its own user, and the listener takes only links of
// ours and file paths.
class WAppLinks : public QObject {
    Q_OBJECT
public:
    static WAppLinks& instance();
    ~WAppLinks() override;

    // The link and files of a command line; options and their values, words that are neither a
    // link of ours nor an existing file, and links of other schemes are left out. Relative paths
    // are read from `workingFolder` (the current folder when empty).
    static WHandover handoverFromArguments(const QStringList& arguments, const QString& workingFolder = {});
    // A link on one of our schemes ("pvn" and more letters).
    static bool isOurLink(const QUrl& link);

    // The socket's full path for a data folder (the app data folder when empty): in
    // $XDG_RUNTIME_DIR when that is this user's private folder, else in the folder "run" under the
    // data folder. The name tells data folders apart.
    static QString socketPath(const QString& dataFolder = {});
    // True when `folder` is a folder owned by `uid` that no one else may write to. `why` says what
    // is wrong otherwise.
    static bool isPrivateFolder(const QString& folder, uint uid, QString* why = nullptr);
    // True when the process at the other end of a connected local socket runs as `uid`.
    static bool peerRunsAs(qintptr socketDescriptor, uint uid);

    // Starts taking what later starts hand over. Only the holder of the instance lock calls it, so
    // a socket left by a process that died is replaced. False, with a warning in the log, when it
    // cannot listen.
    bool listen(const QString& dataFolder = {});
    void stopListening();
    bool isListening() const;

    // Hands `handover` to the instance listening for `dataFolder`; true once it confirmed receipt.
    // False when no instance of this user listens: nothing is sent to a listener of another user.
    static QCoro::Task<bool> forward(WHandover handover, QString dataFolder = {});
    static QCoro::Task<bool> forward(QUrl link, QString dataFolder = {})
    {
        return forward(WHandover { std::move(link), {} }, std::move(dataFolder));
    }

    std::optional<QUrl> launchLink() const { return m_launchLink; }
    void setLaunchLink(const QUrl& link) { m_launchLink = link; }
    // The files the process was started with, given once to whoever takes them first.
    QStringList takeLaunchFiles() { return std::exchange(m_launchFiles, {}); }
    void setLaunchFiles(const QStringList& files) { m_launchFiles = files; }
    // Passes a link (or files) to everyone listening now; nobody listening drops it.
    void deliver(const QUrl& link);
    void deliverFiles(const QStringList& files);

signals:
    void linkReceived(const QUrl& link);
    void filesReceived(const QStringList& files);

private:
    WAppLinks() = default;
    void onConnection();

    QPointer<QLocalServer> m_server;
    std::optional<QUrl> m_launchLink;
    QStringList m_launchFiles;
};
