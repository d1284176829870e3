/*
 * Runs one browser sign-in at a time: authenticate() puts a fresh state in the page's address,
 * subscribes to WAppLinks, opens the page and suspends until a link with the same scheme and state
 * arrives. The waiting session sits in one process-wide slot. A matching link, cancel() and a
 * failed launch end it the same way, through endWaitingWebAuth() first and the callback second.
 */
#include "kit/links/w_web_auth_session.h"

#include "kit/async/completer.h"
#include "kit/links/w_app_links.h"
#include "kit/w_logger.h"
#include "kit/w_platform_failure.h"
#include "platform/w_platform_services.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <memory>

namespace {

struct WaitingWebAuth {
    QString scheme;
    QString state;
    Completer<QUrl> callback;
    QMetaObject::Connection links;
};

std::shared_ptr<WaitingWebAuth>& waitingWebAuth()
{
    static std::shared_ptr<WaitingWebAuth> waiting;
    return waiting;
}

// The slot is cleared only while it still holds this session, so a replaced session whose launch
// fails late leaves its successor waiting.
void endWaitingWebAuth(const std::shared_ptr<WaitingWebAuth>& session)
{
    QObject::disconnect(session->links);
    if (waitingWebAuth() == session)
        waitingWebAuth().reset();
}

} // namespace

QString WWebAuthSession::randomToken(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    // The default 32 bytes give 43 characters: 44 of base64 less one padding sign.
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<QUrl> WWebAuthSession::authenticate(QUrl url, QString callbackScheme)
{
    cancel();
    auto session = std::make_shared<WaitingWebAuth>();
    session->scheme = callbackScheme;
    session->state = randomToken();
    QUrlQuery query(url);
    // A state already in the caller's address would otherwise stand beside the one that returning
    // links are compared with.
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), session->state);
    url.setQuery(query);
    // Listening before the browser opens: the callback may come back at once.
    session->links = QObject::connect(&WAppLinks::instance(), &WAppLinks::linkReceived, &WAppLinks::instance(),
        [weak = std::weak_ptr<WaitingWebAuth>(session)](const QUrl& link) {
            // The connection holds the session weakly, so the subscription alone does not keep an
            // ended session alive.
            const auto session = weak.lock();
            if (!session || link.scheme().compare(session->scheme, Qt::CaseInsensitive) != 0)
                return;
            if (QUrlQuery(link).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != session->state) {
                WLogger(QStringLiteral("WWebAuthSession"))
                    .warning(QStringLiteral("ignored a sign-in return without this sign-in's state"));
                return;
            }
            // Ended before completing, so that code resumed by the result finds no session waiting
            // and may start another.
            endWaitingWebAuth(session);
            session->callback.complete(link);
        });
    waitingWebAuth() = session;

    bool opened = false;
    try {
        opened = co_await WPlatformServices::urlLauncher()->launch(url, WLaunchMode::externalApplication);
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        endWaitingWebAuth(session);
        session->callback.completeError(WPlatformFailure(QStringLiteral("launch_failed")));
    }
    co_return co_await session->callback.future();
}

void WWebAuthSession::cancel()
{
    if (const auto session = waitingWebAuth()) {
        endWaitingWebAuth(session);
        session->callback.completeError(WPlatformFailure(QStringLiteral("CANCELED")));
    }
}

bool WWebAuthSession::isWaiting()
{
    return waitingWebAuth() != nullptr;
}
