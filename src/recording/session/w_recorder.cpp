/*
 * Ties one audio file path to the native recorder that all WRecorder objects share. start asks for
 * the microphone, reads the recording settings, creates the folder and sends the path; the
 * remaining calls and streams pass to the channel unchanged and do not involve the path. Pausing
 * or stopping through one object therefore acts on whatever the native recorder is doing.
 */
#include "recording/session/w_recorder.h"

#include "data/config/config_provider_extension.h"
#include "kit/config/w_config_provider.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>

WRecorder::WRecorder(QString path)
    : m_path(std::move(path))
{ }

WRecorderIOSMethodChannel& WRecorder::channel()
{
    // Looked up for each call instead of stored, because setMessenger destroys the current channel
    // and a kept reference would dangle.
    return WRecorderIOSMethodChannel::instance();
}

QCoro::Task<bool> WRecorder::start(bool emitPcmBuffer)
{
    // The coroutine may suspend here while the user answers, and m_path is read afterwards, so
    // this object must outlive the task.
    const bool granted = co_await checkPermission();
    // Without a configuration holder the host's own defaults apply.
    std::optional<double> preferredSampleRate;
    bool checkInputChannel = false;
    std::optional<double> emitStateInterval;
    if (WConfigProvider* holder = WConfigProvider::find()) {
        const ConfigProviderExtension config(holder->config());
        preferredSampleRate = config.preferredSampleRate();
        checkInputChannel = config.checkInputChannel();
        emitStateInterval = config.emitStateInterval();
    }
    if (!granted)
        co_return false;
    // Creates all missing parents: for "/a/b/rec.wav" that is "/a/b". An existing folder is left
    // as it is.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    co_return co_await channel().startRecording(
        m_path, checkInputChannel, emitPcmBuffer, emitStateInterval, preferredSampleRate);
}

QCoro::Task<bool> WRecorder::pause()
{
    return channel().pauseRecording();
}

QCoro::Task<bool> WRecorder::resume(bool isInterrupted)
{
    return channel().resumeRecording(isInterrupted);
}

QCoro::Task<bool> WRecorder::stop()
{
    return channel().stopRecording();
}

QCoro::Task<double> WRecorder::getDurationInSecond()
{
    return channel().getDurationInSecond();
}

WRecorderStream<WRecorderState> WRecorder::infoStream() const
{
    return channel().infoStream();
}

WRecorderStream<QByteArray> WRecorder::dataStream() const
{
    return channel().dataStream();
}

WRecorderStream<WRecorder::Json> WRecorder::finishStream() const
{
    return channel().finishStream();
}

WRecorderStream<WRecorder::Json> WRecorder::interruptStream() const
{
    return channel().interruptStream();
}

WRecorderStream<WRecorder::Json> WRecorder::errorStream() const
{
    return channel().errorStream();
}

QCoro::Task<bool> WRecorder::checkPermission()
{
    return channel().requestPermission();
}

QCoro::Task<WRecorder::Json> WRecorder::getStorageInfo()
{
    return channel().getStorageInfo();
}

QCoro::Task<void> WRecorder::setMixWithOthers(bool mixWithOthers)
{
    return channel().setMixWithOthers(mixWithOthers);
}
