// A second start of the real executable with a recording-control link reaches the running
// instance's link handler: this test process plays the running instance, recording.
#include "kit/links/w_app_links.h"
#include "kit/store/w_instance_lock.h"
#include "shell/links/deeplink_handler.h"
#include "shell/links/my_share_handler.h"
#include "shell/services/recording_services.h"
#include "shell/services/services.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "support/services/bare_services.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A recording in progress that notes what it was asked.
class LinkControlledRecording : public testsupport::BareRecordingServices {
public:
    QString state() const override { return QStringLiteral("record"); }
    QCoro::Task<bool> stop() override
    {
        // QCoro tasks start running when called, so the note is made even if the caller does not
        // await the result.
        calls.append(QStringLiteral("stop"));
        co_return true;
    }
    QCoro::Task<bool> pause() override
    {
        calls.append(QStringLiteral("pause"));
        co_return true;
    }
    QStringList calls;
};

// This process takes the place of the running instance: it holds the lock and listens for links on
// a data folder inside a temporary home. startOstrelWith() then starts the real executable with
// that same home, so it finds the lock taken and passes its arguments on.
class DeeplinkProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be the folder the started process derives from the XDG_DATA_HOME set below,
        // home/data plus Ostrel/Ostrel; with another one the two processes would not meet.
        const QString dataFolder = m_home.filePath(QStringLiteral("data/Ostrel/Ostrel"));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        ASSERT_TRUE(WInstanceLock::acquire(dataFolder));
        ASSERT_TRUE(WAppLinks::instance().listen(dataFolder));
        Services::resetForTests();
        recording = std::make_shared<LinkControlledRecording>();
        Services::set<RecordingServices>(recording);
        DeeplinkHandler::instance().resetForTests();
    }
    void TearDown() override
    {
        // Listening stops before the services are cleared, so no late link reaches a handler
        // without them. The lock is released here because m_home deletes its folder only after
        // TearDown().
        WAppLinks::instance().stopListening();
        Services::resetForTests();
        WInstanceLock::releaseAll();
    }

    // Starts Ostrel with `arguments` under this test's home (in `folder`, when given) and waits for
    // it to hand them over.
    int startOstrelWith(const QStringList& arguments, const QString& folder = {})
    {
        // Returns the exit code of a normal end, and -1 when the process does not start, does not
        // end in time or crashes.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("OSTREL_APP_LIBRARY"), QStringLiteral(OSTREL_APP_LIB));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(environment);
        // An empty folder leaves the process in this test's own working directory.
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(OSTREL_EXE), arguments);
        if (!process.waitForStarted())
            return -1;
        // Polled rather than left to waitForFinished(), which would block this thread's event loop
        // while the started process needs this instance to take its link.
        const bool ended = testsupport::waitUntil([&process] { return process.state() == QProcess::NotRunning; });
        if (!ended) {
            process.kill();
            // A killed process is waited for, as a QProcess must not be destroyed while it is
            // still running.
            process.waitForFinished();
        }
        m_err = QString::fromUtf8(process.readAllStandardError());
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::shared_ptr<LinkControlledRecording> recording;
    QString m_err;

private:
    QTemporaryDir m_home;
};

} // namespace

TEST_F(DeeplinkProcessTest, ASecondStartWithAStopLinkStopsTheRunningInstancesRecording)
{
    QObject scope;
    // The connections are tied to the local scope object and end with the test, although the
    // handler itself is a singleton.
    DeeplinkHandler::instance().listen(WAppLinks::instance(), &scope);

    // A sign-in callback is not the handler's.
    ASSERT_EQ(startOstrelWith({ QStringLiteral("pvnapp://cb?data=e30") }), 0) << m_err.toStdString();
    ASSERT_EQ(startOstrelWith({ QStringLiteral("pvnrecstop://x") }), 0) << m_err.toStdString();
    // The end of the second process does not prove that the link was handled here, so the call
    // itself is waited for.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !recording->calls.isEmpty(); }));
    // The whole list is compared: had the callback sent first also reached the recording, there
    // would be more than the one entry.
    EXPECT_EQ(recording->calls, QStringList { QStringLiteral("stop") });
}

// "Ostrel file.png" while the app runs: the running instance takes the file as shared-in media.
TEST_F(DeeplinkProcessTest, ASecondStartWithFilesHandsThemOverAsSharedInMedia)
{
    Services::set<SourceServices>(std::make_shared<testsupport::BareSourceServices>());
    // The handler is a singleton, so it is reset here and again at the end to keep shares from
    // passing between tests.
    MyShareHandler::instance().resetForTests();
    QObject scope;
    DeeplinkHandler::instance().listen(WAppLinks::instance(), &scope);
    DeeplinkHandler::instance().takeSharesWith(&scope);
    QList<ShareMediaData> shared;
    // The emitter outlives the test and the lambda holds a reference to the local list, so the
    // connection is cut by hand once the share has arrived.
    const QMetaObject::Connection listening = QObject::connect(&WEventEmitterExtension::instance(),
        &WEventEmitterExtension::mediaShared, [&shared](const ShareMediaData& data) { shared.append(data); });
    QTemporaryDir folder;
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // files have names but no content, so media_image below cannot come from image data.
    QFile(folder.filePath(QStringLiteral("shot 1.png"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("shot2.jpg"))).open(QIODevice::WriteOnly);

    // One name relative to the process's folder, one that does not exist and one absolute path
    // with a blank. Three arguments give two files: the missing one is dropped and the order of
    // the others is kept.
    ASSERT_EQ(startOstrelWith({ QStringLiteral("shot2.jpg"), QStringLiteral("missing.png"),
                                  folder.filePath(QStringLiteral("shot 1.png")) },
                  folder.path()),
        0)
        << m_err.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&shared] { return !shared.isEmpty(); }));
    QObject::disconnect(listening);
    EXPECT_EQ(shared[0].type, QStringLiteral("media_image"));
    ASSERT_EQ(shared[0].files.size(), 2);
    // The relative name arrives as a full path, resolved against the folder of the second process
    // and not of this one.
    EXPECT_EQ(shared[0].files[0], folder.filePath(QStringLiteral("shot2.jpg")));
    // The name with a blank was copied away, as every shared file with one is.
    EXPECT_FALSE(shared[0].files[1].contains(QLatin1Char(' ')));
    EXPECT_TRUE(QFileInfo::exists(shared[0].files[1]));
    EXPECT_TRUE(recording->calls.isEmpty());
    MyShareHandler::instance().resetForTests();
}
