#pragma once

#include "kit/async/w_stream.h"

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>

class WSpeechRecognition;

// Dictation over the machine's speech recognition service: one listening run becomes a stream of
// event maps {"type": "start" | "data" | "done", "data": text} and {"type": "error", "message"}.
// `available` starts from the stored "stt_ok" (true when absent) and turns false, for good,
// when the machine reports that it has no recogniser.
class SttUtils {
public:
    using Json = nlohmann::ordered_json;

    static SttUtils& instance();

    bool available() const;

    QCoro::Task<bool> hasPermission();
    // True at once when permitted; otherwise readies the service (which asks), stops it again and
    // tells whether that succeeded.
    QCoro::Task<bool> requestPermission();
    // Fails with WException("error", "utils.stt.stt_is_not_available" translated) when the service
    // cannot be readied.
    QCoro::Task<WStream<Json>> start();
    // Stops listening when the service listens.
    QCoro::Task<void> stop();

    // Tests: forget the cached availability so the next read takes "stt_ok" again.
    void resetForTest();

private:
    SttUtils() = default;
    std::shared_ptr<WSpeechRecognition> service() const;
    mutable std::optional<bool> m_available;
};
