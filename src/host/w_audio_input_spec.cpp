/*
 * Reads the recorder's input setting, from a given text or from the environment, into a plain
 * value for other code to act on. A kind or number that cannot be used leaves the field's default
 * in place, and only an unknown kind is reported.
 */
#include "host/w_audio_input_spec.h"

#include <QUrlQuery>
#include <QtDebug>

WAudioInputSpec WAudioInputSpec::parse(const QString& text, QString* error)
{
    WAudioInputSpec inputSpec;
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    // Only the kind is trimmed and lowercased, so " Sine ?pace=burst" works but "pace=Burst" stays
    // realtime.
    const QString kind = (mark < 0 ? text : text.left(mark)).trimmed().toLower();
    const QUrlQuery query(mark < 0 ? QString() : text.mid(mark + 1));
    if (kind.isEmpty() || kind == QLatin1String("system"))
        inputSpec.kind = Kind::System;
    else if (kind == QLatin1String("none"))
        inputSpec.kind = Kind::None;
    else if (kind == QLatin1String("sine"))
        inputSpec.kind = Kind::Sine;
    else if (kind == QLatin1String("ramp"))
        inputSpec.kind = Kind::Ramp;
    else if (kind == QLatin1String("wav"))
        inputSpec.kind = Kind::Wav;
    else if (error)
        *error = QStringLiteral("unknown recorder input \"%1\"; using the system input").arg(kind);

    inputSpec.burst = query.queryItemValue(QStringLiteral("pace")) == QLatin1String("burst");
    bool ok = false;
    const double seconds = query.queryItemValue(QStringLiteral("seconds")).toDouble(&ok);
    if (ok && seconds > 0)
        inputSpec.seconds = seconds;
    const double frequency = query.queryItemValue(QStringLiteral("frequency")).toDouble(&ok);
    if (ok && frequency > 0)
        inputSpec.frequency = frequency;
    const double amplitude = query.queryItemValue(QStringLiteral("amplitude")).toDouble(&ok);
    if (ok && amplitude >= 0 && amplitude <= 1)
        inputSpec.amplitude = amplitude;
    // Full decoding turns percent escapes back into the real path; a '&' in a file name has to be
    // written as %26, or the query would split there.
    inputSpec.file = query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
    return inputSpec;
}

WAudioInputSpec WAudioInputSpec::fromEnvironment()
{
    QString error;
    WAudioInputSpec inputSpec = parse(qEnvironmentVariable("OSTREL_RECORDER_INPUT"), &error);
    if (!error.isEmpty())
        qWarning().noquote() << "WRecorderMacOSPlugin: " + error;
    return inputSpec;
}
