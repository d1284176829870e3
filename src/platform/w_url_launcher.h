#pragma once

#include <QUrl>

#include <qcorotask.h>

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
// non-browser application, so that mode answers false for it.
class WDesktopUrlLauncher : public WUrlLauncher {
public:
    bool canLaunch(const QUrl& url) override;
    QCoro::Task<bool> launch(QUrl url, WLaunchMode mode) override;
};
