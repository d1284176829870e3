/*
 * Generates the sample notebook's two files when asked and puts them into the server as objects.
 * The transcript is compact JSON built from a fixed table, while the recording is rendered by an
 * ffmpeg process into a temporary directory and read back. Making the recording blocks the caller
 * until ffmpeg ends.
 */
#include "stand_in_setup_files.h"

#include "stand_in_server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace testserver {

QByteArray standInSetupTranscript()
{
    static const char* const speaker = "Ostrel Guide";
    static const std::pair<int, const char*> segments[] = {
        { 0, "Welcome to Ostrel, your assistant for notes that write themselves." },
        { 5, "Press New and record a meeting, a lecture or a call; Ostrel writes the transcript while you listen." },
        { 15, "When the recording ends, choose a note: a summary, meeting minutes, a to-do list, a quiz or flash cards, "
              "or a template of your own." },
        { 32, "You can also bring in audio and video files, PDF documents, images, web pages and typed text. Every one of "
              "them becomes a source of the notebook, and the notes are written from all of its sources together." },
        { 62, "Ask the chat about a notebook and the answers point back to the places in your sources they come from. "
              "The chat with all notebooks searches your whole library." },
        { 87, "Notes can be exported as Markdown, PDF or text, turned into a podcast or slides, and shared as a web link." },
        { 109, "Keep notebooks in folders, tag them, pin the ones you need often, and find any of them with search." },
        { 129, "This notebook is an example: open its notes, try the quiz and the flash cards, and delete it when you are done." },
        { 144, "Now it is your turn. Press New and start your first recording." },
    };
    // Rows are plain arrays, so the first dumps as [0,"Welcome to Ostrel, ...","Ostrel Guide"]. A
    // value is known only by its position, so the column order is part of the format.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& [start, text] : segments)
        rows.push_back(nlohmann::ordered_json::array({ start, text, speaker }));
    return QByteArray::fromStdString(rows.dump());
}

bool putStandInSetupFiles(StandInServer& server)
{
    server.putObject(QLatin1String(kStandInSetupTranscript), standInSetupTranscript(), "text/plain; charset=utf-8");
    // Declared before the process and the file, so it is destroyed after them: ffmpeg is gone and
    // the file closed when the directory is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notebook0.mp3"));
    QProcess ffmpeg;
    // The lavfi source synthesises the tone, so no input file is needed; the .mp3 ending of the
    // path selects the output format.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=330:sample_rate=22050:duration=%1").arg(kStandInSetupAudioSeconds),
            QStringLiteral("-af"), QStringLiteral("volume=0.2"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-b:a"), QStringLiteral("32k"), path });
    // The wait also returns false when ffmpeg cannot be started or runs past 120 s.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    server.putObject(QLatin1String(kStandInSetupAudio), file.readAll(), "audio/mpeg");
    return true;
}

} // namespace testserver
