#pragma once

#include "recording/session/w_recorder_ios_method_channel.h"

#include <QString>

#include <qcorotask.h>

// The recorder as one recording sees it: bound to the audio file it writes. Every call goes to
// the one native recorder through WRecorderIOSMethodChannel::instance().
class WRecorder {
public:
    using Json = nlohmann::ordered_json;

    explicit WRecorder(QString path);

    const QString& path() const { return m_path; }

    // Asks for the microphone, then starts recording to `path` (its folder created when missing).
    // False, with nothing sent, when the microphone is refused; a refusal of the recorder fails
    // with its WException.
    QCoro::Task<bool> start(bool emitPcmBuffer);
    QCoro::Task<bool> pause();
    QCoro::Task<bool> resume(bool isInterrupted = false);
    QCoro::Task<bool> stop();
    QCoro::Task<double> getDurationInSecond();

    WRecorderStream<WRecorderState> infoStream() const;
    WRecorderStream<QByteArray> dataStream() const;
    WRecorderStream<Json> finishStream() const;
    WRecorderStream<Json> interruptStream() const;
    WRecorderStream<Json> errorStream() const;

    static QCoro::Task<bool> checkPermission();
    static QCoro::Task<Json> getStorageInfo();
    static QCoro::Task<void> setMixWithOthers(bool mixWithOthers);

private:
    static WRecorderIOSMethodChannel& channel();

    QString m_path;
};
