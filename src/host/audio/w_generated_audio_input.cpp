/*
 * Produces audio without a device: a sine, a ramp or the contents of a WAV file. start() settles
 * the format and length and then goes through resume(), which either queues bursts on the event
 * loop or ticks on the recorder clock. Both ways end in produce(), which makes the frames, counts
 * them in m_produced and reports the end once. In timed mode the amount due is worked out from
 * command times, so a late wake-up is made good by a larger delivery.
 */
#include "host/audio/w_generated_audio_input.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

constexpr int kGeneratedRate = 48000;
// Real-time pacing wakes this often; a burst hands over this many frames per turn of the loop.
constexpr auto kGeneratedTick = std::chrono::milliseconds(10);
constexpr qint64 kGeneratedBurstFrames = 16384;

quint16 generatedLe16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 generatedLe32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

WGeneratedAudioInput::WGeneratedAudioInput(WAudioInputSpec inputSpec, WRecorderClock& clock)
    : m_spec(std::move(inputSpec))
    , m_clock(clock)
{ }

// Walks the chunks until the audio data and leaves the file at its first byte, where produce()
// reads on. On failure it returns false with a message in error.
bool WGeneratedAudioInput::openWav(QFile& file, QAudioFormat* format, qint64* dataBytes, QString* error)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("%1 is not a WAV file").arg(file.fileName());
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            *error = QStringLiteral("%1 has no audio data").arg(file.fileName());
            return false;
        }
        // Held in 64 bits so that adding the pad byte to a size near the 32-bit limit cannot
        // overflow.
        const qint64 size = generatedLe32(header.constData() + 4);
        if (header.startsWith("fmt ")) {
            // Chunks are padded to an even length, so a size of 17 takes 18 bytes from the file.
            const QByteArray fmt = file.read(size + (size & 1));
            if (fmt.size() < 16) {
                *error = QStringLiteral("%1 has a broken format chunk").arg(file.fileName());
                return false;
            }
            quint16 tag = generatedLe16(fmt.constData());
            // The extensible tag keeps the real one at offset 24, hence the need for at least 26
            // bytes.
            if (tag == 0xFFFE && fmt.size() >= 26)
                tag = generatedLe16(fmt.constData() + 24); // the sub-format's first two bytes
            const int channels = generatedLe16(fmt.constData() + 2);
            const int rate = int(generatedLe32(fmt.constData() + 4));
            const int bits = generatedLe16(fmt.constData() + 14);
            QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
            // Tag 1 is integer PCM and tag 3 is floating point. Other pairs, such as 24-bit PCM,
            // stay Unknown and are refused below.
            if (tag == 1 && bits == 8)
                sample = QAudioFormat::UInt8;
            else if (tag == 1 && bits == 16)
                sample = QAudioFormat::Int16;
            else if (tag == 1 && bits == 32)
                sample = QAudioFormat::Int32;
            else if (tag == 3 && bits == 32)
                sample = QAudioFormat::Float;
            if (sample == QAudioFormat::Unknown || channels <= 0 || rate <= 0) {
                *error = QStringLiteral("%1: unsupported WAV format (tag %2, %3 bits)")
                             .arg(file.fileName())
                             .arg(tag)
                             .arg(bits);
                return false;
            }
            format->setSampleFormat(sample);
            format->setChannelCount(channels);
            format->setSampleRate(rate);
            haveFormat = true;
        } else if (header.startsWith("data")) {
            if (!haveFormat) {
                *error = QStringLiteral("%1: audio data before its format").arg(file.fileName());
                return false;
            }
            *dataBytes = std::min<qint64>(size, file.size() - file.pos());
            return true;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            *error = QStringLiteral("%1 has no audio data").arg(file.fileName());
            return false;
        }
    }
}

bool WGeneratedAudioInput::start(AudioFn audio, DoneFn ended, At at, QString* error)
{
    if (m_spec.kind == WAudioInputSpec::Kind::Wav) {
        m_file.setFileName(m_spec.file);
        qint64 dataBytes = 0;
        if (!openWav(m_file, &m_format, &dataBytes, error))
            return false;
        // Whole frames only: 1003 bytes at 4 bytes a frame count as 250 frames.
        m_totalFrames = dataBytes / m_format.bytesPerFrame();
    } else {
        m_format.setSampleRate(kGeneratedRate);
        m_format.setChannelCount(1);
        m_format.setSampleFormat(QAudioFormat::Int16);
        // -1 means without end, and a length of zero or less selects it. Half a second gives 24000
        // frames.
        m_totalFrames = m_spec.seconds > 0 ? qint64(std::llround(m_spec.seconds * kGeneratedRate)) : -1;
    }
    m_audio = std::move(audio);
    m_ended = std::move(ended);
    // The callbacks must be stored before this call, which sets delivery going.
    resume(at);
    return true;
}

void WGeneratedAudioInput::resume(At at)
{
    // A second resume changes nothing, and an input that has ended or been stopped does not start
    // again.
    if (m_running || m_finished)
        return;
    m_running = true;
    if (m_spec.burst) {
        scheduleBurst();
        return;
    }
    // Time runs from the command, however late this thread gets to it.
    m_baseTime = at;
    // Counting starts anew from here, so the time spent paused adds no frames.
    m_baseFrames = m_produced;
    m_ticker = m_clock.every(kGeneratedTick, this, [this](At due) { pump(due); });
}

void WGeneratedAudioInput::suspend(At at)
{
    if (!m_running)
        return;
    // Must come before m_running is cleared, because pump() does nothing once it is false.
    if (!m_spec.burst)
        pump(at); // what was due up to the pause still belongs to the recording
    m_running = false;
    m_ticker.reset();
}

// Suspends first, while pump() can still deliver what is due, and only then marks the input
// finished. The done callback runs before this method returns.
void WGeneratedAudioInput::stop(At at, DoneFn done)
{
    suspend(at);
    m_finished = true;
    done();
}

void WGeneratedAudioInput::scheduleBurst()
{
    // Keeps one call in the queue at most; a quick suspend and resume would otherwise start a
    // second chain of bursts.
    if (m_burstQueued)
        return;
    m_burstQueued = true;
    // Queued rather than looped, so that the event loop can handle a suspend or stop between two
    // bursts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_burstQueued = false;
            if (!m_running || m_finished)
                return;
            produce(kGeneratedBurstFrames);
            // Tested again because produce() may have reached the end, or its callback may have
            // paused the input.
            if (m_running && !m_finished)
                scheduleBurst();
        },
        Qt::QueuedConnection);
}

void WGeneratedAudioInput::pump(At upTo)
{
    if (!m_running || m_finished)
        return;
    const qint64 elapsed = (upTo - m_baseTime).count();
    // Counted from the base each time, so rounding does not add up over the ticks. At 48000 Hz, 10
    // ms after the base gives 480 frames. The product is taken in 128 bits because at that rate 64
    // bits would overflow after about 53 hours.
    const qint64 due = m_baseFrames + qint64((__int128(elapsed) * m_format.sampleRate()) / 1000000000);
    if (due > m_produced)
        produce(due - m_produced);
}

void WGeneratedAudioInput::produce(qint64 frames)
{
    if (m_totalFrames >= 0)
        frames = std::min(frames, m_totalFrames - m_produced);
    if (frames > 0) {
        QByteArray bytes;
        if (m_spec.kind == WAudioInputSpec::Kind::Wav) {
            bytes = m_file.read(frames * m_format.bytesPerFrame());
            // A read may stop inside a frame; only whole frames are passed on. A short read then
            // moves the total to this point, so the end test below holds.
            bytes.truncate(bytes.size() - bytes.size() % m_format.bytesPerFrame());
            if (bytes.size() < frames * m_format.bytesPerFrame())
                m_totalFrames = m_produced + bytes.size() / m_format.bytesPerFrame();
        } else {
            bytes.resize(frames * 2);
            auto* out = reinterpret_cast<qint16*>(bytes.data());
            const double step = 2 * std::numbers::pi * m_spec.frequency / kGeneratedRate;
            for (qint64 i = 0; i < frames; ++i) {
                // The position in the whole stream, not in this piece, so the signal runs on
                // unbroken from one call to the next.
                const qint64 n = m_produced + i;
                // The ramp climbs by one per frame and wraps from 32767 to -32768, repeating every
                // 65536 frames. The sine's position is reduced to within one second, which keeps
                // the argument small; a frequency in whole hertz completes its cycles in that
                // time.
                out[i] = m_spec.kind == WAudioInputSpec::Kind::Ramp
                    ? qint16(quint16(n & 0xFFFF))
                    : qint16(std::lround(32767.0 * m_spec.amplitude * std::sin(step * double(n % kGeneratedRate))));
            }
        }
        m_produced += bytes.size() / m_format.bytesPerFrame();
        if (!bytes.isEmpty())
            m_audio(QByteArrayView(bytes));
    }
    // The state is settled before the callback runs, so a stop() or resume() made from inside it
    // finds the input already finished.
    if (m_totalFrames >= 0 && m_produced >= m_totalFrames && !m_finished) {
        m_finished = true;
        m_running = false;
        m_ticker.reset();
        if (m_ended)
            m_ended();
    }
}
