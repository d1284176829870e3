#pragma once

#include "kit/models/w_recorder_method_channel_result.h"
#include "recording/session/w_recorder_state.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace engine {
class BinaryMessenger;
}

struct WRecorderListeners;

// One subscription to a recorder event stream. Cancelling or destroying it stops delivery.
class WRecorderSubscription {
public:
    WRecorderSubscription() = default;
    WRecorderSubscription(std::weak_ptr<WRecorderListeners> listeners, quint64 id);
    WRecorderSubscription(WRecorderSubscription&& other) noexcept;
    WRecorderSubscription& operator=(WRecorderSubscription&& other) noexcept;
    WRecorderSubscription(const WRecorderSubscription&) = delete;
    WRecorderSubscription& operator=(const WRecorderSubscription&) = delete;
    ~WRecorderSubscription() { cancel(); }

    void cancel();
    bool isActive() const;

private:
    std::weak_ptr<WRecorderListeners> m_listeners;
    quint64 m_id = 0;
};

// A view of the recorder's events of one type. Events reach the subscribers present when they
// arrive; nobody subscribed means they are dropped.
template <class T> class WRecorderStream {
public:
    using Listener = std::function<void(const T&)>;
    using Subscribe = std::function<WRecorderSubscription(Listener)>;

    explicit WRecorderStream(Subscribe subscribe)
        : m_subscribe(std::move(subscribe))
    { }
    WRecorderSubscription listen(Listener listener) const { return m_subscribe(std::move(listener)); }

private:
    Subscribe m_subscribe;
};

// The application's end of the native recorder: calls on "w_recorder_ios_method" and the events
// of "w_recorder_ios_event" split by type. One listen on the event channel serves every stream:
// it starts with the first subscriber and is cancelled after the last.
class WRecorderIOSMethodChannel {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kMethodChannel = "w_recorder_ios_method";
    static constexpr const char* kEventChannel = "w_recorder_ios_event";

    explicit WRecorderIOSMethodChannel(engine::BinaryMessenger* messenger);
    ~WRecorderIOSMethodChannel();

    // The one channel, on the messenger given to setMessenger. Throws WException before that.
    static WRecorderIOSMethodChannel& instance();
    // The library's end of the host channels (start-up; tests give a fake host's).
    static void setMessenger(engine::BinaryMessenger* messenger);

    // Sends `method`; the reply must be the JSON text of {"type", "data", "message"}. A reply of
    // another kind, a method nobody serves and a platform error fail with a WException.
    QCoro::Task<WRecorderMethodChannelResult> invokeMethod(QString method, std::optional<Json> arguments = {});

    QCoro::Task<bool> requestPermission();
    // An error reply fails with WException("error", message, details = the data's text form).
    QCoro::Task<bool> startRecording(QString path, bool checkInputChannel, bool emitPcmBuffer,
        std::optional<double> emitStateInterval, std::optional<double> preferredSampleRate);
    QCoro::Task<bool> pauseRecording();
    QCoro::Task<bool> resumeRecording(bool isInterrupted);
    QCoro::Task<bool> stopRecording();
    // The data's text form as a number; 0 when it is not one.
    QCoro::Task<double> getDurationInSecond();
    // The data as a text-keyed map; empty when it is not a map.
    QCoro::Task<Json> getStorageInfo();
    QCoro::Task<void> setMixWithOthers(bool mixWithOthers);

    // The map startRecording sends (entries without a value left out).
    static Json startRecordingArguments(const QString& path, bool checkInputChannel, bool emitPcmBuffer,
        std::optional<double> emitStateInterval, std::optional<double> preferredSampleRate);

    WRecorderStream<WRecorderState> infoStream() const;
    // One PCM chunk, shared by every subscriber.
    WRecorderStream<QByteArray> dataStream() const;
    WRecorderStream<Json> finishStream() const;
    WRecorderStream<Json> interruptStream() const;
    WRecorderStream<Json> errorStream() const;

    // Whether the event channel is being listened to.
    bool isListening() const;

private:
    engine::BinaryMessenger* m_messenger;
    std::shared_ptr<WRecorderListeners> m_listeners;
};
