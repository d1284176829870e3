#pragma once

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>

// Where an address opens.
enum class WLaunchMode { platformDefault, inAppWebView, externalApplication, externalNonBrowserApplication };

// Opening addresses in other applications.
class WUrlLauncher {
public:
    virtual ~WUrlLauncher() = default;
    virtual bool canLaunch(const QUrl& url) = 0;
    // True when something opened the address.
    virtual QCoro::Task<bool> launch(QUrl url, WLaunchMode mode) = 0;
};

// Through QDesktopServices (tests capture schemes with QDesktopServices::setUrlHandler). No
// in-app browser exists, so that mode opens the browser; a web address has no known
// non-browser application, so that mode answers false for it. A "mailto:" address opens only
// when the desktop names a mail handler: the desktop's opener starts whatever the answer and
// would report success with nothing opened.
class WDesktopUrlLauncher : public WUrlLauncher {
public:
    // Whether the desktop has an application for the scheme's addresses.
    using HandlerQuery = std::function<QCoro::Task<bool>(QString scheme)>;

    // Default query: `xdg-mime query default x-scheme-handler/<scheme>` names one.
    explicit WDesktopUrlLauncher(HandlerQuery hasHandler = {});
    bool canLaunch(const QUrl& url) override;
    QCoro::Task<bool> launch(QUrl url, WLaunchMode mode) override;

    static QCoro::Task<bool> xdgHasHandler(QString scheme);

private:
    HandlerQuery m_hasHandler;
};
