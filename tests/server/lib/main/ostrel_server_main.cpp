// ostrel-server: the stand-in product server as a process, for running the app locally.
#include "stand_in_apps.h"
#include "stand_in_event_stream.h"
#include "stand_in_realtime.h"
#include "stand_in_server.h"
#include "stand_in_setup_files.h"
#include "stand_in_tls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace {

// Handed to both recognisers below, so each adds a piece of text per three seconds of audio.
constexpr double kSecondsPerSegment = 3;

// Written whole or not at all: the app may be reading the previous copy.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and renames it in commit(). A failed write is
    // remembered and makes commit() return false, so write() needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// A short tone made by ffmpeg in the given container ("wav", "mp3"); empty when ffmpeg fails.
QByteArray standInTone(double frequency, double seconds, const QString& extension)
{
    // Deleted with the tone in it when the function returns, so the bytes are read before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.") + extension);
    QProcess ffmpeg;
    // The sine source needs no input file, and ffmpeg picks the output format from the extension
    // of `path`.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), path });
    // waitForFinished is false both when ffmpeg cannot be started and when it takes more than 30
    // seconds, so a machine without ffmpeg ends up here too.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The voice samples of the static store ("zub/podcast/...") and the recording finished podcast
// jobs name, so the app has real sound to play.
void putStandInPodcastAudio(testserver::StandInServer& server)
{
    const char* const samples[] = { "aoeda.wav", "callirrhoe.wav", "sulafat.wav", "algenib.wav", "orus.wav",
        "umbriel.wav", "alloy.wav", "onyx.wav", "echo.wav", "nova.wav", "fable.wav", "shimmer.wav" };
    // Each voice sounds 40 Hz above the one before, from 220 for the first to 660 for the twelfth,
    // so they can be told apart by ear. The step is taken even when a tone fails, which keeps the
    // pitches of the others unchanged. A failed sample is left out without a message.
    double frequency = 220;
    for (const char* sample : samples) {
        const QByteArray tone = standInTone(frequency, 1.5, QStringLiteral("wav"));
        frequency += 40;
        if (!tone.isEmpty())
            server.putObject(QStringLiteral("zub/podcast/") + QLatin1String(sample), tone, "audio/wav");
    }
    // Twenty seconds long, against 1.5 for a voice sample, and its failure is reported.
    const QByteArray podcast = standInTone(330, 20, QStringLiteral("mp3"));
    if (podcast.isEmpty())
        std::fprintf(stderr, "ostrel-server: ffmpeg could not make the podcast recording\n");
    else
        server.putObject(QLatin1String(testserver::kStandInPodcastAudio), podcast, "audio/mpeg");
}

// The video finished short-video jobs name: a red upright clip with a tone, made by ffmpeg.
void putStandInBrainrotVideo(testserver::StandInServer& server)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.mp4"));
    QProcess ffmpeg;
    // Two generated inputs, a 360x640 picture at 30 frames a second and a 440 Hz tone, both six
    // seconds long. The yuv420p pixel format is the one H.264 players commonly support.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=red:s=360x640:d=6:r=30"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=6"), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
            QStringLiteral("aac"), QStringLiteral("-shortest"), path });
    QFile file(path);
    // The checks run left to right, so the file is opened only after ffmpeg has ended with code 0.
    // A failure is reported and the server starts without the clip.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ostrel-server: ffmpeg could not make the short video\n");
        return;
    }
    server.putObject(QLatin1String(testserver::kStandInBrainrotVideo), file.readAll(), "video/mp4");
}

} // namespace

// Starts in a fixed order: check the arguments, listen, load saved state, add the sample media,
// start the recognisers, write the deployment files, then print "ready". Bad arguments exit with
// 2, a port or data folder that cannot be used with 1. Failures after that are only reported on
// stderr, and the server runs without the part concerned. Standard output carries just the name
// and value lines, so a script can read them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in product server on 127.0.0.1 (REST under /rest, websockets under /ws, shared notes under "
        "/notes) with stand-in live recognisers on ports of their own. It prints \"listening on <address>\", "
        "then \"<name> <value>\" lines (data, realtime, transcribe, deployment) and \"ready\"."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on; 0 lets the OS choose."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
        QStringLiteral("Folder that keeps the server's state (an SQLite file) across runs, created when missing; "
                       "without it everything stays in memory."),
        QStringLiteral("folder"));
    const QCommandLineOption deploymentOption(QStringLiteral("write-deployment"),
        QStringLiteral("Writes the deployment settings the app needs for this server (its addresses) to the file."),
        QStringLiteral("file"));
    const QCommandLineOption updateFeedOption(QStringLiteral("update-feed"),
        QStringLiteral("A JSON file whose content GET /rest/zub_mac_update answers as data (has_update, "
                       "latest_version, latest_build, force_update, download_url, release_notes); without it "
                       "no update is known."),
        QStringLiteral("file"));
    const QCommandLineOption grantOption(QStringLiteral("grant"),
        QStringLiteral("Gives every account that signs in what pages behind a role or a device need, a comma-separated "
                       "list: \"phone-calls\" (the role the phone-call pages are for, with the feature switched on) "
                       "and \"recorder\" (a linked companion recorder holding twelve recordings)."),
        QStringLiteral("list"));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.addOption(deploymentOption);
    parser.addOption(updateFeedOption);
    parser.addOption(grantOption);
    // Handles --help and unknown options itself and exits the process in those cases.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Checked before the cast to quint16 further down, which would wrap: 70000 would become 4464.
    // Text that is not a number, or is negative, leaves `ok` false.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "ostrel-server: invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    // Stays empty without the option, and setUpdateFeed is then not called.
    std::optional<testserver::Json> updateFeed;
    if (parser.isSet(updateFeedOption)) {
        QFile file(parser.value(updateFeedOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ostrel-server: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        const QByteArray text = file.readAll();
        // The last argument turns exceptions off, so bad JSON comes back as a discarded value to
        // test for.
        updateFeed = testserver::Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (updateFeed->is_discarded()) {
            std::fprintf(stderr, "ostrel-server: %s is not JSON\n", qPrintable(file.fileName()));
            return 2;
        }
    }
    testserver::StandInStore::Grants grants;
    // Without the option the list has no parts and the loop does not run. Parts are trimmed, so
    // "phone-calls, recorder" sets both flags; a doubled or trailing comma does no harm, while an
    // unknown name stops the start.
    for (const QString& grant : parser.value(grantOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (grant.trimmed() == QLatin1String("phone-calls")) {
            grants.phoneCalls = true;
        } else if (grant.trimmed() == QLatin1String("recorder")) {
            grants.recorder = true;
        } else {
            std::fprintf(stderr, "ostrel-server: unknown grant: %s (phone-calls, recorder)\n", qPrintable(grant));
            return 2;
        }
    }
    testserver::StandInServer server;
    // With port 0 the real port is known only from here on, so everything that uses baseUrl()
    // comes later.
    if (!server.start(quint16(port))) {
        if (server.listenError() == QAbstractSocket::AddressInUseError)
            std::fprintf(stderr,
                "ostrel-server: port %u on 127.0.0.1 is already in use; choose another with --port "
                "(make run OSTREL_SERVER_PORT=<port>)\n",
                port);
        else
            std::fprintf(stderr, "ostrel-server: cannot listen on 127.0.0.1:%u: %s\n", port,
                qPrintable(server.listenErrorString()));
        return 1;
    }
    // Listening first: a second server on the same port and folder stops before it reads the file.
    const QString dataFolder = parser.isSet(dataOption) ? QDir(parser.value(dataOption)).absolutePath() : QString();
    if (!dataFolder.isEmpty()) {
        QString error;
        if (!server.store().openData(dataFolder, &error)) {
            std::fprintf(
                stderr, "ostrel-server: cannot keep data in %s: %s\n", qPrintable(dataFolder), qPrintable(error));
            return 1;
        }
        // An older stand-in kept passwords as typed: they are hashed before anything is served.
        server.identity().upgradePlainPasswords();
        server.store().persist();
    }
    if (updateFeed)
        server.setUpdateFeed(*updateFeed);
    // The media is made anew at each start, one ffmpeg run after another, and "ready" waits for
    // them all.
    putStandInPodcastAudio(server);
    if (!testserver::putStandInSetupFiles(server))
        std::fprintf(stderr, "ostrel-server: ffmpeg could not make the sample notebook's recording\n");
    putStandInBrainrotVideo(server);
    // Both recognisers answer the audio they receive with a segment of stand-in text every few
    // seconds, and the remote configuration hands the app the event-stream one's credentials.
    testserver::StandInRealtimePeer realtime;
    // Both peers are locals of main: they live until the event loop ends and are destroyed before
    // `server`, which was declared earlier.
    testserver::StandInEventStreamPeer transcribe;
    realtime.speech.secondsPerSegment = kSecondsPerSegment;
    transcribe.speech.secondsPerSegment = kSecondsPerSegment;
    // An empty host marks a recogniser that could not listen. It selects the stderr message below
    // and goes into the deployment file as an empty string.
    const QString realtimeHost
        = realtime.start(server) ? QStringLiteral("127.0.0.1:%1").arg(realtime.port()) : QString();
    const QString transcribeHost = transcribe.start() ? transcribe.host() : QString();
    // Works on a copy: update() replaces top-level keys the recogniser's settings also have and
    // keeps the others, then the merged whole is set at once.
    testserver::Json config = server.store().config;
    config.update(transcribe.accountConfig());
    server.setConfig(config);
    server.grant(grants);
    // The returned list holds full links with this run's port and goes into the deployment
    // settings below.
    const testserver::Json recommendedApps = testserver::putStandInRecommendedApps(server);

    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    if (!dataFolder.isEmpty())
        std::printf("data %s\n", qPrintable(dataFolder));
    if (!realtimeHost.isEmpty())
        std::printf("realtime %s\n", qPrintable(realtimeHost));
    else
        std::fprintf(stderr, "ostrel-server: the realtime recogniser could not listen\n");
    if (!transcribeHost.isEmpty())
        std::printf("transcribe %s\n", qPrintable(transcribeHost));
    else
        std::fprintf(stderr, "ostrel-server: the event-stream recogniser could not listen\n");
    // What the app needs to use this server's web pages, identity service and recognisers
    // (OSTREL_DEPLOYMENT): next to the data, and where --write-deployment names, at every start.
    QStringList deploymentPaths;
    if (!dataFolder.isEmpty())
        deploymentPaths.append(QDir(dataFolder).filePath(QStringLiteral("deployment.json")));
    if (parser.isSet(deploymentOption))
        deploymentPaths.append(QFileInfo(parser.value(deploymentOption)).absoluteFilePath());
    // Both paths are absolute by now, so naming the data folder's own file drops out here: --data
    // /tmp/s with --write-deployment /tmp/s/deployment.json leaves one path.
    deploymentPaths.removeDuplicates();
    for (const QString& path : deploymentPaths) {
        // The recognisers' certificate is made anew by each process; the app trusts it through the
        // deployment file rather than by turning verification off.
        const QString certificatePath = QFileInfo(path).dir().filePath(QStringLiteral("stand-in-ca.pem"));
        if (!writeFile(certificatePath, testserver::StandInTls::instance().certificate.toPem()))
            std::fprintf(stderr, "ostrel-server: cannot write %s\n", qPrintable(certificatePath));
        // nlohmann's braces become an object when every element is a pair that starts with a
        // string, and an array otherwise. A new entry must keep that shape, also in the nested
        // remote_config_defaults, or the result silently turns into an array.
        const testserver::Json deployment { { "web_host", server.baseUrl().toStdString() },
            { "realtime_streaming_host", realtimeHost.toStdString() },
            { "transcribe_streaming_host", transcribeHost.toStdString() },
            { "ca_certificates", certificatePath.toStdString() },
            // The stand-in's own Google endpoints, for its OAuth client.
            { "google_client_id", "ostrel-stand-in" },
            { "google_auth_url", (server.baseUrl() + QStringLiteral("/oauth/authorize")).toStdString() },
            { "google_token_url", (server.baseUrl() + QStringLiteral("/oauth/token")).toStdString() },
            { "identity_base_url", server.identityBaseUrl().toStdString() },
            // The static file store: voice samples and other fixed files, read under "/files/".
            { "static_store_base", (server.baseUrl() + QStringLiteral("/files")).toStdString() },
            // A whole build number and a bundle id, so the update check asks this server (see
            // --update-feed).
            { "build_number", "1" }, { "bundle_id", "app.ostrel.desktop" },
            // The settings' links and contact address point at this machine.
            { "terms_url", (server.baseUrl() + QStringLiteral("/terms")).toStdString() },
            { "privacy_policy_url", (server.baseUrl() + QStringLiteral("/privacy")).toStdString() },
            { "support_email", "support@localhost" }, { "recommended_apps", recommendedApps },
            { "remote_config_defaults",
                { { "discord_url", (server.baseUrl() + QStringLiteral("/community")).toStdString() },
                    { "x_url", (server.baseUrl() + QStringLiteral("/social")).toStdString() } } } };
        // Indented by two spaces for people to read. The "deployment" line is printed only once
        // the file is in place, so a script that waits for it can open the path.
        if (writeFile(path, QByteArray::fromStdString(deployment.dump(2)) + '\n'))
            std::printf("deployment %s\n", qPrintable(path));
        else
            std::fprintf(stderr, "ostrel-server: cannot write %s\n", qPrintable(path));
    }
    std::printf("ready\n");
    // Output to a pipe is buffered in blocks, and exec() does not return while the server runs;
    // without the flush a waiting parent process might not see "ready".
    std::fflush(stdout);
    return app.exec();
}
