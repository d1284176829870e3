/*
 * Turns events into JSON bodies and posts them to the collector one after another. logEvent queues
 * a body and starts sendNext when no request is running; each finished reply calls sendNext again,
 * so the chain goes on until the queue is empty. The queue, the sending flag and the network
 * manager sit in a State that the reply handler also holds, so a reply may finish after the sink
 * is gone.
 */
#include "platform/w_analytics_sink.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

WCollectorAnalyticsSink::WCollectorAnalyticsSink(QUrl collector, int maxQueued)
    : m_state(std::make_shared<State>())
{
    m_state->collector = std::move(collector);
    m_state->maxQueued = maxQueued;
}

WCollectorAnalyticsSink::~WCollectorAnalyticsSink()
{
    // What is still queued is dropped; a request in flight ends on its own.
    m_state->queue.clear();
    // A reply still in flight keeps this State; finding an empty queue and an invalid URL, its
    // sendNext ends the chain.
    m_state->collector = QUrl();
}

void WCollectorAnalyticsSink::setUserId(const QString& userId)
{
    m_userId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
}

void WCollectorAnalyticsSink::logEvent(const QString& name, const nlohmann::ordered_json& parameters)
{
    if (!m_state->collector.isValid())
        return;
    // The body being sent has already left the queue: with maxQueued 64, up to 65 events are held
    // at once.
    if (int(m_state->queue.size()) >= m_state->maxQueued) {
        ++m_state->dropped;
        return;
    }
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["name"] = name.toStdString();
    body["parameters"] = parameters.is_object() ? parameters : nlohmann::ordered_json::object();
    body["user_id"] = m_userId ? nlohmann::ordered_json(m_userId->toStdString()) : nlohmann::ordered_json(nullptr);
    // The replace handler puts U+FFFD in place of invalid UTF-8, for which dump would otherwise
    // throw.
    m_state->queue.push_back(
        QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    if (!m_state->sending)
        sendNext(m_state);
}

void WCollectorAnalyticsSink::sendNext(const std::shared_ptr<State>& state)
{
    if (state->queue.empty() || !state->collector.isValid() || !QCoreApplication::instance()) {
        // With the flag cleared, the next logEvent starts a new chain.
        state->sending = false;
        return;
    }
    if (!state->network) {
        // Owned by the application: it outlives every sink and goes with the event loop.
        state->network = new QNetworkAccessManager(QCoreApplication::instance());
    }
    const QByteArray body = state->queue.front();
    state->queue.pop_front();
    state->sending = true;
    QNetworkRequest request(state->collector);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = state->network->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state] {
        // Whatever the answer, the event is done with: failures are not sent again.
        reply->deleteLater();
        sendNext(state);
    });
}
