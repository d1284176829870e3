#pragma once

#include "host/speech/w_speech_module.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <functional>

class WOfflineSpeechWorker;

// The offline recogniser of the host's speech plug-ins: decoding runs on a thread of its own, fed
// with the recorder's stream format (16-bit 48 kHz mono) and decoded by the offline speech
// module, loaded with the first model. Each run is a session; signals of older sessions are for
// the caller to ignore.
class WOfflineSpeechEngine final : public QObject {
    Q_OBJECT
public:
    explicit WOfflineSpeechEngine(QObject* parent = nullptr);
    ~WOfflineSpeechEngine() override;

    // Loads `locale`'s model off the main thread; `done` runs on the caller's thread.
    void load(const QString& locale, std::function<void(bool ok, const QString& error)> done);
    // A new session: the timeline starts again at 0.
    void restart(quint64 session);
    void feed(quint64 session, const QByteArray& pcm48k);
    // Ends the utterance in progress; `finished` follows its last result.
    void finish(quint64 session);

signals:
    void result(quint64 session, const WSpeechResult& result);
    // After each fed chunk: seconds of audio since speech was last heard, and whether any was.
    void fed(quint64 session, double secondsSinceSpeech, bool heardSpeech);
    void finished(quint64 session);

private:
    QThread m_thread;
    WOfflineSpeechWorker* m_worker = nullptr;
};
