#pragma once

#include "kit/async/w_stream.h"

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <QObject>

#include <memory>

class WSpeechRecognition;

// Dictation over the machine's speech recognition service: one listening run becomes a stream of
// event maps {"type": "start" | "data" | "done", "data": text} and {"type": "error", "message"}.
// `available` starts from the stored "stt_ok" (true when absent) and turns false, stored, when
// the machine reports that it has no recogniser. While it is false, the service is asked again
// which recognisers it has whenever a microphone would show (recheck): one that is back (its model
// installed since) turns dictation on again, without a restart.
class SttUtils : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static SttUtils& instance();

    bool available() const;
    // While dictation is off, asks the service once more whether a recogniser is there now; a
    // check already under way is not doubled.
    void recheck();

    QCoro::Task<bool> hasPermission();
    // True at once when permitted; otherwise readies the service (which asks), stops it again and
    // tells whether that succeeded.
    QCoro::Task<bool> requestPermission();
    // Fails with a WException whose message says why dictation cannot run: type
    // "recognizerNotAvailable" when the machine has no recogniser (no speech model), else "error"
    // with "utils.stt.stt_is_not_available" translated.
    QCoro::Task<WStream<Json>> start();
    // Stops listening when the service listens.
    QCoro::Task<void> stop();

    // Tests: forget the cached availability so the next read takes "stt_ok" again.
    void resetForTest();

signals:
    // `available` changed after it was first read (a recogniser came back).
    void availableChanged();

private:
    SttUtils() = default;
    std::shared_ptr<WSpeechRecognition> service() const;
    QCoro::Task<void> checkAgain();
    void markUnavailable();
    mutable std::optional<bool> m_available;
    bool m_checking = false;
};
