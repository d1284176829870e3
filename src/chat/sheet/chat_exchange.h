#pragma once

#include "chat/store/chat_provider.h"
#include "data/net/ws/ws_stream_callbacks.h"

#include <QPointer>

#include <memory>

class ChatSheetController;

// One streamed answer of the notebook chat. The transport's callbacks share it, so it lives as
// long as the stream, whether or not the sheet that asked is still open: pieces keep reaching
// the chat box. Steps that belong to the sheet (timers, the stop function, the review dialog)
// run only while the sheet is there.
class ChatExchange : public std::enable_shared_from_this<ChatExchange> {
public:
    ChatExchange(ChatRecordModel working, ChatStore store, ChatProvider* provider, ChatSheetController* sheet);

    // The six callbacks bound to this exchange.
    WsStreamCallbacks callbacks();

    // S1: a piece appended to the streamed text.
    void onData(const QString& piece);
    // S2: the server's record takes the working key.
    void onDone(const nlohmann::ordered_json& data);
    // S3, then the close step; the answer is over.
    void onError(const WException& error);
    // S4, then the answer is over.
    void onClose();

    const ChatRecordModel& working() const { return m_working; }

private:
    void closeStep();
    void write(const ChatRecordModel& record);
    // Once per exchange: a second close of the plain stream can arrive while the next question's
    // answer streams, and must not end that one's loading.
    void releaseLoading();

    ChatRecordModel m_working;
    ChatStore m_store;
    QPointer<ChatProvider> m_provider;
    QPointer<ChatSheetController> m_sheet;
    bool m_loadingReleased = false;
};
