#include "host/speech/w_offline_speech_engine.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QPointer>

// Lives on the engine's thread.
class WOfflineSpeechWorker final : public QObject {
    Q_OBJECT
public:
    ~WOfflineSpeechWorker() override { freeResampler(); }

    void load(const QString& locale, bool* ok, QString* error) { *ok = m_decoder.load(locale, error); }

    void restart(quint64 session)
    {
        m_session = session;
        m_heardSpeech = false;
        freeResampler();
        m_decoder.restart();
    }

    void feed(quint64 session, const QByteArray& pcm48k)
    {
        if (session != m_session || !m_decoder.isLoaded())
            return;
        const QByteArray pcm16k = resample(pcm48k);
        for (const WSpeechResult& result : m_decoder.process(pcm16k))
            emit resulted(session, result);
        m_heardSpeech = m_heardSpeech || m_decoder.samplesSinceSpeech() < m_decoder.samples();
        emit fed(session, double(m_decoder.samplesSinceSpeech()) / WSpeechDecoder::kSampleRate, m_heardSpeech);
    }

    void finish(quint64 session)
    {
        if (session == m_session && m_decoder.isLoaded()) {
            for (const WSpeechResult& result : m_decoder.finish())
                emit resulted(session, result);
        }
        emit finished(session);
    }

signals:
    void resulted(quint64 session, const WSpeechResult& result);
    void fed(quint64 session, double secondsSinceSpeech, bool heardSpeech);
    void finished(quint64 session);

private:
    QByteArray resample(const QByteArray& in)
    {
        if (!m_resampler) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_S16, WSpeechDecoder::kSampleRate, &mono,
                    AV_SAMPLE_FMT_S16, 48000, 0, nullptr)
                    < 0
                || swr_init(m_resampler) < 0) {
                freeResampler();
                return {};
            }
        }
        const int inSamples = int(in.size() / 2);
        const int outCapacity = swr_get_out_samples(m_resampler, inSamples) + 16;
        QByteArray out(qsizetype(outCapacity) * 2, Qt::Uninitialized);
        auto* outData = reinterpret_cast<uint8_t*>(out.data());
        const auto* inData = reinterpret_cast<const uint8_t*>(in.constData());
        const int made = swr_convert(m_resampler, &outData, outCapacity, &inData, inSamples);
        out.resize(qsizetype(std::max(made, 0)) * 2);
        return out;
    }

    void freeResampler() { swr_free(&m_resampler); }

    WSpeechDecoder m_decoder;
    SwrContext* m_resampler = nullptr;
    quint64 m_session = 0;
    bool m_heardSpeech = false;
};

WOfflineSpeechEngine::WOfflineSpeechEngine(QObject* parent)
    : QObject(parent)
    , m_worker(new WOfflineSpeechWorker)
{
    qRegisterMetaType<WSpeechResult>("WSpeechResult");
    m_thread.setObjectName(QStringLiteral("WOfflineSpeechEngine"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &WOfflineSpeechWorker::resulted, this, &WOfflineSpeechEngine::result);
    connect(m_worker, &WOfflineSpeechWorker::fed, this, &WOfflineSpeechEngine::fed);
    connect(m_worker, &WOfflineSpeechWorker::finished, this, &WOfflineSpeechEngine::finished);
    m_thread.start();
}

WOfflineSpeechEngine::~WOfflineSpeechEngine()
{
    m_thread.quit();
    m_thread.wait();
}

void WOfflineSpeechEngine::load(const QString& locale, std::function<void(bool ok, const QString& error)> done)
{
    QPointer<WOfflineSpeechEngine> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, locale, self, done = std::move(done)] {
            bool ok = false;
            QString error;
            w->load(locale, &ok, &error);
            // The engine waits for this thread before it goes, so `self` is still valid here.
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [done, ok, error] {
                        if (done)
                            done(ok, error);
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void WOfflineSpeechEngine::restart(quint64 session)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, session] { w->restart(session); }, Qt::QueuedConnection);
}

void WOfflineSpeechEngine::feed(quint64 session, const QByteArray& pcm48k)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, session, pcm48k] { w->feed(session, pcm48k); }, Qt::QueuedConnection);
}

void WOfflineSpeechEngine::finish(quint64 session)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, session] { w->finish(session); }, Qt::QueuedConnection);
}

#include "w_offline_speech_engine.moc"
