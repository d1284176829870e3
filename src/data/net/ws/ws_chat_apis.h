#pragma once

#include "data/models/chat_record_model.h"
#include "data/net/ws/ws_stream_callbacks.h"
#include "kit/net/rest_apis.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// Generated text streamed over the product's websocket server: one socket per request, one
// JSON request, JSON frames back. The paced operations cut text frames into characters and
// release them at a steady pace; every exchange keeps its own state, so several may run at once.
// The same singleton is the REST resource "/zub_chat" of chat exchanges (create, list ...).
class WsChatApis : public RestApis<WsChatApis, ChatRecordModel> {
public:
    using Json = nlohmann::ordered_json;

    static QString endpoint() { return QStringLiteral("/zub_chat"); }
    static ChatRecordModel fromJson(const Json& map) { return ChatRecordModel::fromJson(map); }
    // The timer interval (ms) that realises a pacing wait; the default rounds to milliseconds.
    using PaceInterval = std::function<int(std::chrono::microseconds wait)>;

    static constexpr qint64 kNoteTimeoutMs = 120000;
    static constexpr qint64 kChatTimeoutMs = 30000;

    static WsChatApis& instance();

    // Notes (and, with `endpoint`, other note-family streams). Completes once the exchange is set
    // up, before the socket is open; everything else arrives through the callbacks.
    QCoro::Task<void> createSummaryWithStream(Json request, WsStreamCallbacks callbacks,
        std::optional<QString> endpoint = std::nullopt, qint64 timeout = kNoteTimeoutMs);
    // A note's translation: the note stream on "/zub_translate", without tool frames.
    QCoro::Task<void> createTranslateWithStream(
        Json request, WsStreamCallbacks callbacks, qint64 timeout = kNoteTimeoutMs);
    // Answers across all notebooks: the note stream on "/zub_rag".
    QCoro::Task<void> createRagWithStream(
        Json request, WsStreamCallbacks callbacks, std::optional<qint64> timeout = std::nullopt);
    // A chat answer about one notebook, paced; tool frames are ignored.
    QCoro::Task<void> createChatWithStream(Json request, WsStreamCallbacks callbacks, qint64 timeout = kChatTimeoutMs);
    // A chat answer without pacing or splitting. Completes once the socket is open and listened
    // to, or once a failed connection was reported. onEnd is never called.
    QCoro::Task<void> createWithStream(Json request, WsStreamCallbacks callbacks, qint64 timeout = kChatTimeoutMs);

    // AppConfig's websocket base, the endpoint, "?" and the query.
    static QString wsUrl(const QString& endpoint);
    // "login_id=<stored login id>", then "&_l=<interface language tag>" when the tag is not blank;
    // both values percent-encoded.
    static QString getWsQuery();

    void setPaceInterval(PaceInterval paceInterval) { m_paceInterval = std::move(paceInterval); }

private:
    WsChatApis() = default;

    void startPaced(const Json& request, WsStreamCallbacks callbacks, const QString& endpoint, qint64 timeout,
        qint64 firstDelayUs, qint64 floorDelayUs, bool deliverTools);

    PaceInterval m_paceInterval;
};
