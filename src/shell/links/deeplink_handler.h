#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

class WAppLinks;

// Links from outside the app: recording control ("pvnrecstop", "pvnrecpause", "pvnrecresume"),
// creation kinds ("pvn" + a kind) announced to the home page, the share extension's link, web
// links (reported, opened in the browser once per run unless whitelisted) and advertising links
// (reported for attribution). One link per 2 s goes through; the rest are dropped.
class DeeplinkHandler {
public:
    static constexpr int kThrottleMs = 2000;
    static constexpr int kWebLinkDelayMs = 200;

    static DeeplinkHandler& instance();

    // `isInitial`: the link the app was launched with. Returns at once.
    void handle(const QUrl& link, bool isInitial);
    // Takes the launch link, then every link the link stream brings while `scope` lives;
    // "pvnapp" links answer the web sign-in and are left to it. The files the app was started
    // with, and those a later start hands over, are shared-in media.
    void listen(WAppLinks& links, QObject* scope);
    // The page that starts notebooks from shared-in media (the home page) is there while `taker`
    // lives: files wait for it, so none is lost behind the sign-in page.
    void takeSharesWith(QObject* taker);
    // The dispatch of one link, without the throttle.
    QCoro::Task<void> handleNow(QUrl link, bool isInitial);

    // The share extension's link: its text holds "sharemedia" and "ShareKey".
    static bool isShareHandler(const QUrl& link);
    // An advertising link: its text holds "fb" but not our scheme prefix "pvn".
    static bool isFb(const QUrl& link);
    // The creation kind of a custom-scheme link: the scheme without its first "pvn", in lower
    // case; "audio" becomes "audio2".
    static QString kindOf(const QUrl& link);

    const QSet<QString>& openedLinks() const { return m_opened; }
    void resetForTests();

private:
    DeeplinkHandler() = default;
    QCoro::Task<void> handleWebLink(QUrl link);

    void shareFiles(const QStringList& files);

    QSet<QString> m_opened;
    QPointer<QObject> m_shareTaker;
    QStringList m_pendingFiles;
};
