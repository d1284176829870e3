/*
 * Runs ffprobe on a file, asks it for JSON and copies the first stream's fields and the
 * container's duration into a plain struct. Callers look at ok first, since the other fields keep
 * their zero defaults when the run fails.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// What ffprobe reads from an audio file.
struct AudioProbe {
    bool ok = false;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    qint64 bitRate = 0;
    QString error;
};

inline AudioProbe probeAudio(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,sample_rate,channels,bit_rate:format=duration"), QStringLiteral("-of"),
            QStringLiteral("json"), path });
    AudioProbe probe;
    // waitForFinished() also returns false when ffprobe could not be started, in which case the
    // error text may be empty.
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        probe.error = QString::fromUtf8(ffprobe.readAllStandardError());
        return probe;
    }
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().first().toObject();
    probe.codec = stream.value(QStringLiteral("codec_name")).toString();
    // ffprobe writes the rates and the duration as JSON strings but channels as a number; toInt()
    // directly on a string value would give 0.
    probe.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    probe.channels = stream.value(QStringLiteral("channels")).toInt();
    probe.bitRate = stream.value(QStringLiteral("bit_rate")).toString().toLongLong();
    probe.duration
        = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    probe.ok = !probe.codec.isEmpty();
    return probe;
}
