#pragma once

#include "data/models/audio_transcript.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

class WCancelToken;

// The live translation of a recording's transcript: one request at a time from `from` into `to`,
// whose translated segments come back through `translated`.
class LiveTranslation : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool containsTranslated = false;
        bool isFinal = false;
        std::optional<qint64> timeoutMs;
    };

    using QObject::QObject;

    bool translatable() const { return m_translatable; }
    const QString& from() const { return m_from; }
    const QString& to() const { return m_to; }
    // Whether a request is in flight.
    bool isTranslating() const { return m_cancelToken != nullptr; }
    // Whether translating changes anything: on, between two languages.
    bool isActive() const { return m_translatable && m_from != m_to; }

    void setLanguages(bool translatable, QString from, QString to);
    void setTarget(bool translatable, QString to);
    // Drops the request in flight.
    void cancel();
    // One request over `segments`; dropped while another is in flight. Failures are logged only.
    QCoro::Task<void> translate(QList<AudioTranscript> segments, bool includeLast, Options options);

signals:
    // Translated copies of segments, to be applied to the transcript.
    void translated(const QList<AudioTranscript>& copies);

private:
    bool m_translatable = false;
    QString m_from = QStringLiteral("en-US");
    QString m_to = QStringLiteral("en-US");
    std::shared_ptr<WCancelToken> m_cancelToken;
};
