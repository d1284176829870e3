/*
 * Records one session at a time on a worker thread: a source delivers bytes, which are gathered,
 * cut into chunks, metered and raised as signals. The public commands are posted to the worker,
 * and those for the source carry the clock's time at the call, so a delay in the queue does not
 * shift them. A session ends in finishSession, which flushes the source, sends the short remainder
 * and raises `stopped` last. After a failed start the session stays active without a source until
 * a stop, a new start or the shutdown closes it.
 */
#include "host/w_audio_capture.h"

#include "host/w_audio_module.h"
#include "host/w_recorder_clock.h"

#include <cmath>

class WCaptureWorker final : public WCaptureEvents {
public:
    WCaptureWorker(WRecorderClock& clock, WAudioInputSpec inputSpec, std::shared_ptr<WRecorderMeter> meter)
        : m_clock(clock)
        , m_spec(std::move(inputSpec))
        , m_meter(std::move(meter))
    { }

    void start(quint64 session, WAudioSource::At at)
    {
        // The previous session's last chunk and `stopped` thus come before anything of the new
        // one.
        endSession();
        m_session = session;
        // Set before the source starts, so that bytes delivered during its start are accepted.
        m_active = true;
        m_pending.clear();
        m_input = WAudioModule::openSource(m_spec, m_clock);
        QString error;
        if (!m_input) {
            emit failed(session, QStringLiteral("no audio input device"));
            return;
        }
        const bool started = m_input->start([this, session](QByteArrayView bytes) { take(session, bytes); },
            [this, session] { inputRanOut(session); }, at, &error);
        if (!started) {
            // Without a source, a later stop() finishes at once instead of waiting for a drain.
            m_input.reset();
            emit failed(session, error);
        }
    }

    void suspend(WAudioSource::At at)
    {
        if (m_input)
            m_input->suspend(at);
    }

    void resume(WAudioSource::At at)
    {
        if (m_input)
            m_input->resume(at);
    }

    void stop(WAudioSource::At at)
    {
        if (!m_active)
            return;
        if (!m_input) {
            finishSession();
            return;
        }
        const quint64 session = m_session;
        // The source calls back once it has stopped. A new start may have closed this session by
        // then, so the check keeps the call from ending the newer one.
        m_input->stop(at, [this, session] {
            if (m_active && m_session == session)
                finishSession();
        });
    }

    // Ends a session still draining, at once.
    void endSession()
    {
        if (m_active)
            finishSession();
    }

private:
    void take(quint64 session, QByteArrayView bytes)
    {
        // Drops bytes that a replaced source still delivers for its old session.
        if (!m_active || session != m_session)
            return;
        m_pending.append(bytes.data(), bytes.size());
        emitChunks(false);
    }

    void emitChunks(bool all)
    {
        qsizetype at = 0;
        // With 10000 bytes pending, two chunks of 4096 go out and 1808 wait; when `all` is set
        // they follow as a short chunk.
        while (m_pending.size() - at >= WAudioCapture::kChunkBytes || (all && at < m_pending.size())) {
            const qsizetype size = std::min<qsizetype>(WAudioCapture::kChunkBytes, m_pending.size() - at);
            const QByteArray pcm = m_pending.mid(at, size);
            at += size;
            const float db = WAudioCapture::levelOf(pcm);
            // Chunks of sessions other than the metered one leave the shared level untouched.
            if (m_meter->tapSession.load() == m_session)
                m_meter->tapDb.store(db, std::memory_order_relaxed);
            emit chunk(m_session, pcm, db);
        }
        // One removal after the loop saves moving the remaining bytes for each chunk.
        m_pending.remove(0, at);
    }

    void inputRanOut(quint64 session)
    {
        if (!m_active || session != m_session)
            return;
        if (m_input)
            m_pending += m_input->flush();
        // A partial chunk stays pending and the session stays active; finishSession sends the
        // rest.
        emitChunks(false);
        emit inputEnded(session);
    }

    void finishSession()
    {
        if (m_input)
            m_pending += m_input->flush();
        emitChunks(true);
        m_active = false;
        // The input may be inside its own call-back: let it return first.
        if (m_input) {
            // The queued lambda holds the last reference, so the source is destroyed after the
            // current call has unwound. A shared_ptr makes the capture copyable.
            std::shared_ptr<WAudioSource> retired(m_input.release());
            QMetaObject::invokeMethod(
                this, [retired] {}, Qt::QueuedConnection);
        }
        emit stopped(m_session);
    }

    WRecorderClock& m_clock;
    WAudioInputSpec m_spec;
    std::shared_ptr<WRecorderMeter> m_meter;
    std::unique_ptr<WAudioSource> m_input;
    QByteArray m_pending;
    quint64 m_session = 0;
    bool m_active = false;
};

WAudioCapture::WAudioCapture(
    WRecorderClock& clock, WAudioInputSpec inputSpec, std::shared_ptr<WRecorderMeter> meter, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_worker(new WCaptureWorker(clock, std::move(inputSpec), std::move(meter)))
{
    m_thread.setObjectName(QStringLiteral("WRecorderCapture"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

const WCaptureEvents* WAudioCapture::events() const
{
    return m_worker;
}

WAudioCapture::~WAudioCapture()
{
    shutdown();
}

void WAudioCapture::start(quint64 session)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, session, at = m_clock.now()] { w->start(session, at); }, Qt::QueuedConnection);
}

void WAudioCapture::suspend()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, at = m_clock.now()] { w->suspend(at); }, Qt::QueuedConnection);
}

void WAudioCapture::resume()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, at = m_clock.now()] { w->resume(at); }, Qt::QueuedConnection);
}

void WAudioCapture::stop()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, at = m_clock.now()] { w->stop(at); }, Qt::QueuedConnection);
}

void WAudioCapture::shutdown()
{
    // Lets the destructor follow an explicit shutdown without effect.
    if (!m_thread.isRunning())
        return;
    // The device is released on its own thread before the thread ends.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->endSession(); }, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

float WAudioCapture::levelOf(QByteArrayView pcm16)
{
    const qsizetype n = pcm16.size() / 2;
    // Avoids dividing by zero below.
    if (n == 0)
        return WRecorderMeter::kFloor;
    const auto* samples = reinterpret_cast<const qint16*>(pcm16.data());
    float sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Scales to ±1: a chunk of constant 16384 has a root mean square of 0.5, about -6 dB.
        const float s = float(samples[i]) * (1.0f / 32768.0f);
        sum += s * s;
    }
    const float rms = std::sqrt(sum / float(n));
    // The lower limit keeps log10 away from zero, so a chunk of pure silence reads -140 dB, while
    // an empty one reads -160.
    const float level = 20.0f * std::log10(std::max(rms, 1e-7f));
    return std::clamp(level, WRecorderMeter::kFloor, 0.0f);
}
