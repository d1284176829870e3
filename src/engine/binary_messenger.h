#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace engine {

// Called once with the reply bytes; an empty reply means nobody handled the message.
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// One side of the byte pipe between the host and the application library.
// Messages and replies are always delivered later on the main thread, never
// on the caller's stack, so handlers may send again without re-entrancy.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) = 0;
    // A null handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};

} // namespace engine
