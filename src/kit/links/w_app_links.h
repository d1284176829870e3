#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

class QLocalServer;

// The links that reach the app from outside, as one stream: the link the process was started
// with (its launch link) and every link a later start of the executable hands over. The running
// instance listens on a local socket named after its data folder, so installations with other
// data folders never take each other's links.
class WAppLinks : public QObject {
    Q_OBJECT
public:
    static WAppLinks& instance();
    ~WAppLinks() override;

    // The first command-line argument when it is a link of ours ("pvnapp:..."); options and
    // plain words are not links.
    static std::optional<QUrl> linkFromArguments(const QStringList& arguments);
    // The local socket's name for a data folder (the app data folder when empty).
    static QString serverName(const QString& dataFolder = {});

    // Starts taking links handed over by later starts. Only the holder of the instance lock
    // calls it, so a socket left by a process that died is replaced. False when it cannot listen.
    bool listen(const QString& dataFolder = {});
    void stopListening();
    bool isListening() const;

    // Hands `link` to the instance listening for `dataFolder`; true once it confirmed receipt,
    // false when no instance listens.
    static QCoro::Task<bool> forward(QUrl link, QString dataFolder = {});

    std::optional<QUrl> launchLink() const { return m_launchLink; }
    void setLaunchLink(const QUrl& link) { m_launchLink = link; }
    // Passes a link to everyone listening now; nobody listening drops it.
    void deliver(const QUrl& link);

signals:
    void linkReceived(const QUrl& link);

private:
    WAppLinks() = default;
    void onConnection();

    QPointer<QLocalServer> m_server;
    std::optional<QUrl> m_launchLink;
};
