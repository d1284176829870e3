#include "host/w_system_audio_input.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

// A device hands over what it captured with some delay; at stop, wait this long at most for the
// audio recorded up to the stop. Devices that buffer in large blocks need close to two seconds.
constexpr int kSystemDrainLimitMs = 3000;

} // namespace

WSystemAudioInput::WSystemAudioInput()
{
    m_drainLimit.setSingleShot(true);
    m_drainLimit.setInterval(kSystemDrainLimitMs);
    QObject::connect(&m_drainLimit, &QTimer::timeout, this, [this] { finishStop(); });
}

WSystemAudioInput::~WSystemAudioInput()
{
    if (m_source)
        m_source->stop();
}

bool WSystemAudioInput::start(AudioFn audio, DoneFn, At, QString* error)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *error = QStringLiteral("no audio input device");
        return false;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(48000);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    m_format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    m_audio = std::move(audio);
    m_source = std::make_unique<QAudioSource>(device, m_format);
    // About one 2048-frame buffer of latency, so the level and the stream keep up with the voice.
    m_source->setBufferSize(m_format.bytesForFrames(2048));
    open(QIODevice::WriteOnly);
    m_source->start(this);
    if (m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("the audio input could not start (error %1)").arg(int(m_source->error()));
        m_source.reset();
        return false;
    }
    m_running.start();
    return true;
}

qint64 WSystemAudioInput::activeFrames() const
{
    const qint64 ms = m_activeBeforeMs + (m_running.isValid() ? m_running.elapsed() : 0);
    return ms * m_format.sampleRate() / 1000;
}

void WSystemAudioInput::suspend(At)
{
    if (!m_source || !m_running.isValid())
        return;
    m_activeBeforeMs += m_running.elapsed();
    m_running.invalidate();
    m_source->suspend();
}

void WSystemAudioInput::resume(At)
{
    if (!m_source || m_running.isValid())
        return;
    m_running.start();
    m_source->resume();
}

void WSystemAudioInput::stop(DoneFn done)
{
    m_stopDone = std::move(done);
    if (!m_source) {
        finishStop();
        return;
    }
    m_drainTarget = activeFrames();
    if (m_delivered >= m_drainTarget) {
        finishStop();
        return;
    }
    if (!m_running.isValid())
        m_source->resume(); // a pause may hold audio captured before it
    m_drainLimit.start();
}

void WSystemAudioInput::finishStop()
{
    m_drainLimit.stop();
    m_drainTarget = -1;
    if (m_source)
        m_source->stop();
    m_source.reset();
    m_running.invalidate();
    if (auto done = std::exchange(m_stopDone, {}))
        done();
}

qint64 WSystemAudioInput::writeData(const char* data, qint64 size)
{
    const int frameBytes = m_format.bytesPerFrame();
    if (frameBytes <= 0 || !m_audio)
        return size;
    qint64 frames = size / frameBytes;
    if (m_drainTarget >= 0)
        frames = std::min(frames, m_drainTarget - m_delivered);
    if (frames > 0) {
        m_delivered += frames;
        m_audio(QByteArrayView(data, frames * frameBytes));
    }
    if (m_drainTarget >= 0 && m_delivered >= m_drainTarget)
        QMetaObject::invokeMethod(this, [this] { finishStop(); }, Qt::QueuedConnection);
    return size;
}
