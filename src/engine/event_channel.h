#pragma once

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

#include <functional>
#include <memory>
#include <optional>

namespace engine {

// Where the host pushes events while the library listens.
class EventSink {
public:
    EventSink(BinaryMessenger* messenger, QString channel);
    void success(const QCborValue& event) const;
    void error(const QString& code, const QString& message = {}, const QCborValue& details = {}) const;
    void endOfStream() const;

private:
    BinaryMessenger* m_messenger;
    QString m_channel;
    // Reused from one event to the next once the messenger has let go of the last one.
    mutable QByteArray m_buffer;
};

struct StreamError {
    QString code;
    QString message;
    QCborValue details;
};

// Host side: told when the library starts and stops listening.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    virtual std::optional<StreamError> onListen(const QCborValue& arguments, const EventSink& sink) = 0;
    virtual std::optional<StreamError> onCancel(const QCborValue& arguments) = 0;
};

struct EventCallbacks {
    std::function<void(const QCborValue& event)> onEvent;
    std::function<void(const QString& code, const QString& message, const QCborValue& details)> onError;
    std::function<void()> onDone;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return m_name; }

    // Host side. The handler must outlive the channel's registration; null stops serving.
    void setStreamHandler(StreamHandler* handler) const;

    // Library side: events arrive through the callbacks until cancel().
    void listen(const QCborValue& arguments, EventCallbacks callbacks) const;
    void cancel(const QCborValue& arguments = QCborValue(QCborValue::Null)) const;

private:
    BinaryMessenger* m_messenger;
    QString m_name;
};

} // namespace engine
