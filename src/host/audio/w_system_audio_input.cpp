#include "host/audio/w_system_audio_input.h"

#include "host/w_recorder_clock.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

// A device hands over what it captured with some delay; at stop, wait this long at most for the
// audio recorded up to the stop. Devices that buffer in large blocks need close to two seconds.
constexpr int kSystemDrainLimitMs = 3000;
// Audio handed over ahead of the clock (block-wise sources) is held and released as time passes,
// at most this many frames early.
constexpr qint64 kSystemAheadFrames = 2048;
constexpr int kSystemReleaseMs = 10;

} // namespace

WSystemAudioInput::WSystemAudioInput(WRecorderClock& clock)
    : m_clock(clock)
{
    m_drainLimit.setSingleShot(true);
    m_drainLimit.setInterval(kSystemDrainLimitMs);
    QObject::connect(&m_drainLimit, &QTimer::timeout, this, [this] { finishStop(); });
    m_release.setInterval(kSystemReleaseMs);
    m_release.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_release, &QTimer::timeout, this, [this] { release(); });
}

WSystemAudioInput::~WSystemAudioInput()
{
    if (m_source)
        m_source->stop();
}

bool WSystemAudioInput::start(AudioFn audio, DoneFn, At at, QString* error)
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
    // Nothing was captured between the start command and the device opening: silence stands in
    // for it, so the file and the stream keep the recording clock's length.
    const qint64 leadMs = std::clamp<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - at).count(), 0, 1000);
    m_activeBeforeMs = leadMs;
    const qint64 leadFrames = leadMs * m_format.sampleRate() / 1000;
    if (leadFrames > 0) {
        m_delivered = leadFrames;
        const char zero = m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : '\0';
        m_audio(QByteArrayView(QByteArray(m_format.bytesForFrames(int(leadFrames)), zero)));
    }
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
    m_release.stop();
    m_source->suspend();
}

void WSystemAudioInput::resume(At)
{
    if (!m_source || m_running.isValid())
        return;
    m_running.start();
    m_source->resume();
    release();
}

void WSystemAudioInput::stop(At, DoneFn done)
{
    m_stopDone = std::move(done);
    if (!m_source) {
        finishStop();
        return;
    }
    m_drainTarget = activeFrames();
    release();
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
    m_release.stop();
    m_held.clear();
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
    if (m_format.bytesPerFrame() > 0 && m_audio) {
        m_held.append(data, size - size % m_format.bytesPerFrame());
        release();
    }
    return size;
}

void WSystemAudioInput::release()
{
    const int frameBytes = m_format.bytesPerFrame();
    const qint64 allowed = m_drainTarget >= 0 ? m_drainTarget : activeFrames() + kSystemAheadFrames;
    const qint64 frames = std::min<qint64>(m_held.size() / frameBytes, allowed - m_delivered);
    if (frames > 0) {
        m_delivered += frames;
        const QByteArray out = m_held.left(frames * frameBytes);
        m_held.remove(0, frames * frameBytes);
        m_audio(QByteArrayView(out));
    }
    if (m_drainTarget >= 0) {
        if (m_delivered >= m_drainTarget)
            QMetaObject::invokeMethod(
                this, [this] { finishStop(); }, Qt::QueuedConnection);
        return;
    }
    if (m_held.isEmpty())
        m_release.stop();
    else if (!m_release.isActive() && m_running.isValid())
        m_release.start();
}
