#pragma once

#include "kit/async/spawn.h"
#include "kit/links/w_app_links.h"
#include "platform/w_url_launcher.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoronetworkreply.h>

#include <functional>
#include <memory>

// The system browser, at the boundary the app cannot see past: it loads the page it is given and
// follows the redirects as a browser would. An address on a "pvn" scheme is what the desktop hands
// to the app: the browser passes it to the app's link stream (directly, or over the running
// instance's local socket when `forwardToFolder` is set).
class FakeBrowser : public WUrlLauncher {
public:
    bool canLaunch(const QUrl& url) override { return url.isValid(); }
    QCoro::Task<bool> launch(QUrl url, WLaunchMode mode) override
    {
        opened.append(url);
        modes.append(mode);
        if (!opens)
            co_return false;
        if (follow)
            spawn([this, url]() { return browse(url); }, QStringLiteral("FakeBrowser"));
        co_return true;
    }

    // Loads `url` and what it redirects to, to the end.
    QCoro::Task<void> browse(QUrl url)
    {
        ++running;
        if (rewrite)
            url = rewrite(url);
        for (int hop = 0; hop < 5 && url.isValid(); ++hop) {
            if (url.scheme().startsWith(QLatin1String("pvn"))) {
                if (forwardToFolder.isEmpty())
                    WAppLinks::instance().deliver(url);
                else
                    forwarded = co_await WAppLinks::forward(url, forwardToFolder);
                break;
            }
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            std::unique_ptr<QNetworkReply> reply(m_network.get(request));
            co_await qCoro(reply.get()).waitForFinished();
            visited.append(url);
            lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            lastPage = reply->readAll();
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty())
                break;
            url = url.resolved(QUrl(QString::fromUtf8(location)));
        }
        --running;
        ++finished;
    }

    // A rewrite that gives a query item another value.
    static std::function<QUrl(QUrl)> replacingQueryItem(QString key, QString value)
    {
        return [key, value](QUrl url) {
            QUrlQuery query(url);
            query.removeAllQueryItems(key);
            query.addQueryItem(key, value);
            url.setQuery(query);
            return url;
        };
    }

    // Off: the page opens and the user never answers it.
    bool follow = true;
    // Off: no browser opens at all.
    bool opens = true;
    // An address changed on its way (a page tampered with).
    std::function<QUrl(QUrl)> rewrite;
    QString forwardToFolder;

    QList<QUrl> opened;
    QList<WLaunchMode> modes;
    QList<QUrl> visited;
    int lastStatus = 0;
    QByteArray lastPage;
    bool forwarded = false;
    int running = 0;
    int finished = 0;

private:
    QNetworkAccessManager m_network;
};
