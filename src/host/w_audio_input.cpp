/*
 * Turns the text of the recorder's input setting into a spec, and the spec into an input or a
 * device list. The text splits at the first '?' into a kind and its options, and an unknown kind
 * still yields a usable spec. Creation and listing then switch on that kind: Qt's device list is
 * read only for the system kind, while the generated kinds and the WAV file share one input class
 * and each list a single fixed entry.
 */
#include "host/w_audio_input.h"

#include "host/w_generated_audio_input.h"
#include "host/w_system_audio_input.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QUrlQuery>
#include <QtDebug>

// For example, "sine?frequency=880&amplitude=0.3" gives Kind::Sine, 880 and 0.3, with seconds left
// at 0 (endless) and burst at false. `error` is written only for an unknown kind, so it has to be
// empty beforehand to tell the cases apart.
WAudioInputSpec WAudioInputSpec::parse(const QString& text, QString* error)
{
    WAudioInputSpec spec;
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    const QString kind = (mark < 0 ? text : text.left(mark)).trimmed().toLower();
    const QUrlQuery query(mark < 0 ? QString() : text.mid(mark + 1));
    if (kind.isEmpty() || kind == QLatin1String("system"))
        spec.kind = Kind::System;
    else if (kind == QLatin1String("none"))
        spec.kind = Kind::None;
    else if (kind == QLatin1String("sine"))
        spec.kind = Kind::Sine;
    else if (kind == QLatin1String("ramp"))
        spec.kind = Kind::Ramp;
    else if (kind == QLatin1String("wav"))
        spec.kind = Kind::Wav;
    else if (error)
        *error = QStringLiteral("unknown recorder input \"%1\"; using the system input").arg(kind);

    spec.burst = query.queryItemValue(QStringLiteral("pace")) == QLatin1String("burst");
    bool ok = false;
    const double seconds = query.queryItemValue(QStringLiteral("seconds")).toDouble(&ok);
    if (ok && seconds > 0)
        spec.seconds = seconds;
    const double frequency = query.queryItemValue(QStringLiteral("frequency")).toDouble(&ok);
    if (ok && frequency > 0)
        spec.frequency = frequency;
    const double amplitude = query.queryItemValue(QStringLiteral("amplitude")).toDouble(&ok);
    // Zero is accepted here, unlike for the two options above, and a value outside 0 to 1 is
    // dropped rather than clamped: 1.5 leaves 0.5.
    if (ok && amplitude >= 0 && amplitude <= 1)
        spec.amplitude = amplitude;
    spec.file = query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
    return spec;
}

WAudioInputSpec WAudioInputSpec::fromEnvironment()
{
    QString error;
    WAudioInputSpec spec = parse(qEnvironmentVariable("OSTREL_RECORDER_INPUT"), &error);
    if (!error.isEmpty())
        qWarning().noquote() << "WRecorderMacOSPlugin: " + error;
    return spec;
}

std::unique_ptr<WAudioInput> WAudioInput::create(const WAudioInputSpec& spec, WRecorderClock& clock)
{
    switch (spec.kind) {
    case WAudioInputSpec::Kind::System:
        return std::make_unique<WSystemAudioInput>();
    case WAudioInputSpec::Kind::None:
        return nullptr;
    case WAudioInputSpec::Kind::Sine:
    case WAudioInputSpec::Kind::Ramp:
    case WAudioInputSpec::Kind::Wav:
        return std::make_unique<WGeneratedAudioInput>(spec, clock);
    }
    // Reached only by a value outside the enum; the switch has no default label, so the compiler
    // can warn when a new kind is not handled.
    return nullptr;
}

QList<WAudioInputDevice> WAudioInput::devices(const WAudioInputSpec& spec)
{
    switch (spec.kind) {
    case WAudioInputSpec::Kind::System: {
        QList<WAudioInputDevice> list;
        // Linux reports no device type.
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            list.append({ QString::fromUtf8(device.id()), device.description(), QString() });
        return list;
    }
    case WAudioInputSpec::Kind::None:
        return {};
    case WAudioInputSpec::Kind::Sine:
        return { { QStringLiteral("generator-sine"), QStringLiteral("Sine generator"), QString() } };
    case WAudioInputSpec::Kind::Ramp:
        return { { QStringLiteral("generator-ramp"), QStringLiteral("Ramp generator"), QString() } };
    case WAudioInputSpec::Kind::Wav:
        return { { QStringLiteral("wav-file"), QStringLiteral("WAV file"), QString() } };
    }
    return {};
}
