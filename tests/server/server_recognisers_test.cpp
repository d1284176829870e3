// What `make run` relies on for live transcription: the built ostrel-server process hands the app
// a realtime session on its own realtime recogniser and, through its remote configuration, the
// credentials its event-stream recogniser checks, enciphered as the app deciphers them.
#include "server_test_client.h"
#include "stand_in_event_stream.h"

#include "kit/crypto/w_crypto_utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testserver;
using servertest::call;
using servertest::jsonBody;

namespace {

// Only guards against a hang; nothing is decided by it.
constexpr int kRecognisersProcessLimitMs = 120000;

QString recognisersText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QString recognisersBackwards(QString value)
{
    std::reverse(value.begin(), value.end());
    return value;
}

} // namespace

TEST(ServerRecognisersTest, TheProcessHandsTheAppItsRecognisersAndTheirCredentials)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-server"),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.path() });
    ASSERT_TRUE(process.waitForStarted(kRecognisersProcessLimitMs));
    QMap<QString, QString> values;
    while (!values.contains(QStringLiteral("ready"))) {
        if (!process.canReadLine()) {
            ASSERT_TRUE(process.waitForReadyRead(kRecognisersProcessLimitMs))
                << process.readAllStandardError().toStdString();
        }
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        values.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
    }
    const QString rest
        = values.value(QStringLiteral("listening")).section(QLatin1Char(' '), 1) + QStringLiteral("/rest");

    // The deployment names both recognisers' hosts.
    QFile deployment(values.value(QStringLiteral("deployment")));
    ASSERT_TRUE(deployment.open(QIODevice::ReadOnly));
    const Json hosts = Json::parse(deployment.readAll().toStdString());
    EXPECT_EQ(recognisersText(hosts["realtime_streaming_host"]), values.value(QStringLiteral("realtime")));
    EXPECT_EQ(recognisersText(hosts["transcribe_streaming_host"]), values.value(QStringLiteral("transcribe")));

    // A realtime session points at the process's realtime recogniser.
    const Json session = call("POST", QUrl(rest + QStringLiteral("/zub_realtime")), jsonBody({ { "v", 2 } })).json;
    ASSERT_TRUE(session.contains("data")) << session.dump();
    EXPECT_EQ(recognisersText(session["data"]["realtime_url"]),
        QStringLiteral("wss://%1/v3/ws").arg(values.value(QStringLiteral("realtime"))));
    EXPECT_FALSE(recognisersText(session["data"]["token"]).isEmpty());

    // The transcription account deciphers (key and IV turned round) to the event-stream peer's keys.
    const Json config = call("GET", QUrl(rest + QStringLiteral("/config"))).json["data"];
    for (const char* key : { "aw_tra_pk", "aw_tra_sk", "aw_tra_salt", "aw_tra_iv" })
        ASSERT_TRUE(config.contains(key)) << key;
    const QString key = recognisersBackwards(recognisersText(config["aw_tra_salt"]));
    const QString iv = recognisersBackwards(recognisersText(config["aw_tra_iv"]));
    const StandInEventStreamPeer peer;
    EXPECT_EQ(WCryptoUtils::instance().decrypt(recognisersText(config["aw_tra_pk"]), key, iv), peer.accessKeyId);
    EXPECT_EQ(WCryptoUtils::instance().decrypt(recognisersText(config["aw_tra_sk"]), key, iv), peer.secretAccessKey);

    process.terminate();
    process.waitForFinished(kRecognisersProcessLimitMs);
}
