/*
 * Turns each request into one websocket exchange of its own. The translation and answer calls
 * narrow down to createSummaryWithStream, which, like createChatWithStream, goes through
 * startPaced to a WsPacedExchange; createWithStream alone uses a WsDirectExchange. The URL is
 * built anew for each exchange, so login id and language are read at that moment. Between calls
 * the class keeps only the pace interval.
 */
#include "data/net/ws/ws_chat_apis.h"

#include "kit/net/w_request.h"

#include "data/net/ws/ws_direct_exchange.h"
#include "data/net/ws/ws_paced_exchange.h"
#include "kit/app_config.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_locale.h"

#include <QUrl>

namespace {

// Percent-encoding leaves ASCII only, so the Latin-1 conversion loses nothing, and a separator
// inside a value cannot split the query: "a&b" becomes "a%26b".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString storedLoginId()
{
    try {
        return WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString());
    } catch (...) {
        // Preferences not loaded yet: no login id.
        return {};
    }
}

// Negative, and told apart from the server's error statuses by its size.
qint64 exchangeStamp()
{
    // The floor of 1 keeps the stamp below zero whatever the clock says: 5000 gives -5000, 0 gives
    // -1.
    return -std::max<qint64>(WDayUtils::now(), 1);
}

} // namespace

WsChatApis& WsChatApis::instance()
{
    static WsChatApis value;
    return value;
}

QString WsChatApis::getWsQuery()
{
    QString query = QStringLiteral("login_id=") + encoded(storedLoginId());
    const QString tag = WRequestDetail::languageTag();
    if (!tag.trimmed().isEmpty())
        query += QStringLiteral("&_l=") + encoded(tag);
    return query;
}

QString WsChatApis::wsUrl(const QString& endpoint)
{
    return AppConfig::wsBaseUrl() + endpoint + QLatin1Char('?') + getWsQuery();
}

void WsChatApis::startPaced(const Json& request, WsStreamCallbacks callbacks, const QString& endpoint, qint64 timeout,
    qint64 firstDelayUs, qint64 floorDelayUs, bool deliverTools)
{
    WsPacedExchange::Options options;
    options.stamp = exchangeStamp();
    options.url = QUrl(wsUrl(endpoint));
    options.request = request;
    options.timeoutMs = timeout;
    options.firstDelayUs = firstDelayUs;
    options.floorDelayUs = floorDelayUs;
    options.deliverTools = deliverTools;
    options.callbacks = std::move(callbacks);
    // Copied, not moved: the interval has to stay set for the next exchange.
    options.paceInterval = m_paceInterval;
    WsPacedExchange::start(std::move(options));
}

QCoro::Task<void> WsChatApis::createSummaryWithStream(
    Json request, WsStreamCallbacks callbacks, std::optional<QString> endpoint, qint64 timeout)
{
    // The two delays are in microseconds: 3 ms at first, with a floor of 0.3 ms.
    startPaced(
        request, std::move(callbacks), endpoint.value_or(QStringLiteral("/zub_summary")), timeout, 3000, 300, true);
    co_return;
}

QCoro::Task<void> WsChatApis::createTranslateWithStream(Json request, WsStreamCallbacks callbacks, qint64 timeout)
{
    // The note stream is started with tool frames switched on, so dropping the handler here is
    // what keeps them from the caller.
    callbacks.onTools = nullptr;
    QCoro::Task<void> task
        = createSummaryWithStream(std::move(request), std::move(callbacks), QStringLiteral("/zub_translate"), timeout);
    co_await task;
}

QCoro::Task<void> WsChatApis::createRagWithStream(
    Json request, WsStreamCallbacks callbacks, std::optional<qint64> timeout)
{
    // Without a time-out from the caller the note limit of 120000 ms applies, not the shorter chat
    // limit.
    QCoro::Task<void> task = createSummaryWithStream(
        std::move(request), std::move(callbacks), QStringLiteral("/zub_rag"), timeout.value_or(kNoteTimeoutMs));
    co_await task;
}

QCoro::Task<void> WsChatApis::createChatWithStream(Json request, WsStreamCallbacks callbacks, qint64 timeout)
{
    // Chat starts at 1 ms and has a floor of 0.5 ms; the last argument switches tool frames off.
    startPaced(request, std::move(callbacks), QStringLiteral("/zub_chat"), timeout, 1000, 500, false);
    co_return;
}

QCoro::Task<void> WsChatApis::createWithStream(Json request, WsStreamCallbacks callbacks, qint64 timeout)
{
    WsDirectExchange::Options options;
    options.url = QUrl(wsUrl(QStringLiteral("/zub_chat")));
    options.request = std::move(request);
    options.timeoutMs = timeout;
    options.callbacks = std::move(callbacks);
    // Unlike the paced calls, this one waits until the connection has opened or failed.
    QCoro::Task<void> task = WsDirectExchange::start(std::move(options));
    co_await task;
}
