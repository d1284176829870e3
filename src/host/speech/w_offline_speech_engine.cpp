/*
 * Keeps speech decoding off the caller's thread. Each public call is posted as a queued lambda to
 * a worker object on the engine's own thread, and the worker's signals return through the engine's
 * signals of the same meaning. The worker owns the decoder and creates it on the first load; audio
 * that arrives before a model has loaded is dropped. A session number travels with restart, feed
 * and finish, and the worker compares it with the one of its last restart.
 */
#include "host/speech/w_offline_speech_engine.h"

#include <QPointer>

// Lives on the engine's thread. The decoder comes from the offline speech module, loaded on the
// first model load.
class WOfflineSpeechWorker final : public QObject {
    Q_OBJECT
public:
    void load(const QString& locale, bool* ok, QString* error)
    {
        // A failed creation leaves this null, so the next load asks for a decoder again.
        if (!m_decoder)
            m_decoder = WSpeechModule::create();
        if (!m_decoder) {
            *ok = false;
            *error = QStringLiteral("the offline recogniser is not installed");
            return;
        }
        *ok = m_decoder->load(locale, error);
    }

    void restart(quint64 session)
    {
        // Stored even without a decoder, so that audio of this session is accepted once a model
        // has loaded.
        m_session = session;
        if (m_decoder)
            m_decoder->restart();
    }

    void feed(quint64 session, const QByteArray& pcm48k)
    {
        // A chunk whose session is not that of the last restart yields neither results nor `fed`.
        if (session != m_session || !m_decoder || !m_decoder->isLoaded())
            return;
        for (const WSpeechResult& result : m_decoder->feed(pcm48k))
            emit resulted(session, result);
        emit fed(session, m_decoder->secondsSinceSpeech(), m_decoder->heardSpeech());
    }

    void finish(quint64 session)
    {
        if (session == m_session && m_decoder && m_decoder->isLoaded()) {
            for (const WSpeechResult& result : m_decoder->finish())
                emit resulted(session, result);
        }
        // Sent for an outdated session or a missing model too, so a caller waiting for the end
        // gets its answer.
        emit finished(session);
    }

signals:
    void resulted(quint64 session, const WSpeechResult& result);
    void fed(quint64 session, double secondsSinceSpeech, bool heardSpeech);
    void finished(quint64 session);

private:
    std::unique_ptr<WSpeechDecoding> m_decoder;
    quint64 m_session = 0;
};

WOfflineSpeechEngine::WOfflineSpeechEngine(QObject* parent)
    : QObject(parent)
    , m_worker(new WOfflineSpeechWorker)
{
    // Results cross threads in queued signals, which need the type known to Qt's meta-type system.
    qRegisterMetaType<WSpeechResult>("WSpeechResult");
    m_thread.setObjectName(QStringLiteral("WOfflineSpeechEngine"));
    m_worker->moveToThread(&m_thread);
    // The worker lives on that thread, so it is deleted there as the thread ends, not from the
    // engine's destructor.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &WOfflineSpeechWorker::resulted, this, &WOfflineSpeechEngine::result);
    connect(m_worker, &WOfflineSpeechWorker::fed, this, &WOfflineSpeechEngine::fed);
    connect(m_worker, &WOfflineSpeechWorker::finished, this, &WOfflineSpeechEngine::finished);
    m_thread.start();
}

WOfflineSpeechEngine::~WOfflineSpeechEngine()
{
    m_thread.quit();
    // Blocks until the worker's current call returns, so a model load in progress delays
    // destruction.
    m_thread.wait();
}

void WOfflineSpeechEngine::load(const QString& locale, std::function<void(bool ok, const QString& error)> done)
{
    QPointer<WOfflineSpeechEngine> self(this);
    // Two hops: the worker loads, then posts the outcome to the engine's thread, where `done`
    // runs. With the engine as its context, that second call is dropped if the engine is destroyed
    // first.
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
