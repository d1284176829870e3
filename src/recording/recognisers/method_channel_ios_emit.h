#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace engine {
class BinaryMessenger;
}

// The reply of the device recogniser's "isOk": {"type", "data", "message"}.
struct MethodChannelResult {
    using Json = nlohmann::ordered_json;
    QString type;
    Json data;
    QString message;

    // Throws when the text is not JSON or "type" / "message" are not texts.
    static MethodChannelResult fromRawJson(const QString& text);
    static MethodChannelResult fromJson(const Json& map);
};

// What a listener of the device recogniser receives.
struct ListenerPayload {
    QString type;
    nlohmann::ordered_json data;
};

// The application's end of the device recogniser: calls on "ios_emit_method" and the events of
// "ios_emit", which every registered listener receives whatever their "key" ("log" events go to
// nobody). Calls other than "isOk" are sent without waiting for their replies.
class MethodChannelIosEmit {
public:
    using Json = nlohmann::ordered_json;
    using Listener = std::function<void(const ListenerPayload& payload)>;

    static constexpr const char* kMethodChannel = "ios_emit_method";
    static constexpr const char* kEventChannel = "ios_emit";

    static MethodChannelIosEmit& instance();
    // The library's end of the host channels (start-up; tests give a fake host's). A new
    // messenger starts a new instance.
    static void setMessenger(engine::BinaryMessenger* messenger);

    ~MethodChannelIosEmit();

    // Whether the recogniser is usable with `options` added over the defaults; every failure is
    // false, with the line "ios_emit.isOk: " and the error.
    QCoro::Task<bool> isOk(Json options = Json::object());
    void init(const QString& key, Json options = Json::object());
    void listen(const QString& key, Listener callback);
    void addToTranscribe(const QByteArray& bytes);
    void stopListen(const QString& key);
    void clearListener();
    void stopTranscribe();

    bool isListening() const;

private:
    explicit MethodChannelIosEmit(engine::BinaryMessenger* messenger);
    void send(const QString& method, const Json& arguments);
    void onEvent(const QCborValue& event);

    struct State;
    std::shared_ptr<State> m_state;
};
