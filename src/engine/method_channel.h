#pragma once

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

#include <functional>
#include <memory>

namespace engine {

// The answer slot of one incoming call. Copies share it; the first answer wins,
// and a call dropped without an answer replies "not implemented" so the caller never hangs.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    void success(const QCborValue& value = QCborValue(QCborValue::Null)) const;
    void error(const QString& code, const QString& message = {}, const QCborValue& details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodResult& result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return m_name; }
    BinaryMessenger* messenger() const { return m_messenger; }

    void invokeMethod(const QString& method, const QCborValue& arguments, MethodResponseCallback onResponse = {}) const;
    // A null handler stops serving the channel.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger* m_messenger;
    QString m_name;
};

} // namespace engine
