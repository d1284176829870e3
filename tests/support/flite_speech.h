#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace testsupport {

// Test speech: flite's "slt" voice, converted by ffmpeg to the recorder's stream format (16-bit
// little-endian mono PCM at 48000 Hz). The offline recogniser gets nearly every word of it.
inline QByteArray fliteSpeech(const QString& sentence)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    QProcess flite;
    flite.start(QStringLiteral("flite"),
        { QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), sentence, QStringLiteral("-o"), wav });
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0)
        return {};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav, QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
            QStringLiteral("48000"), QStringLiteral("pipe:1") });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

// `seconds` of digital silence in the same format.
inline QByteArray silencePcm(double seconds)
{
    return QByteArray(qsizetype(seconds * 48000) * 2, '\0');
}

// Writes 48 kHz mono 16-bit PCM as a WAV file.
inline bool writePcmWav(const QString& path, const QByteArray& pcm)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("pipe:0"), path });
    if (!ffmpeg.waitForStarted(60000))
        return false;
    ffmpeg.write(pcm);
    ffmpeg.closeWriteChannel();
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Recognised words against the spoken ones: case and punctuation aside, at most a third of the
// spoken words may be edited (word-level edit distance).
inline bool wordsMatch(const QString& spoken, const QString& heard)
{
    const auto words = [](const QString& text) {
        QString clean;
        for (const QChar c : text.toLower())
            clean.append(c.isLetterOrNumber() || c == QLatin1Char('\'') ? c : QLatin1Char(' '));
        return clean.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const QStringList a = words(spoken);
    const QStringList b = words(heard);
    std::vector<qsizetype> row(std::size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype up = row[std::size_t(j)];
            row[std::size_t(j)]
                = std::min({ up + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = up;
        }
    }
    return !a.isEmpty() && row[std::size_t(b.size())] * 3 <= a.size();
}

} // namespace testsupport
