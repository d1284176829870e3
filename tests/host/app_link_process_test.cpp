// A second start of the real executable with a "pvnapp:" link hands it to the running instance:
// here this test process plays the running instance, with a web sign-in waiting for the link.
#include "account/login/macos_apple_web_login.h"
#include "kit/links/w_app_links.h"
#include "kit/links/w_web_auth_session.h"
#include "kit/store/w_instance_lock.h"
#include "kit/theme/app_theme.h"
#include "platform/fake/w_fake_platform.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

class AppLinkProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder a start of Ostrel uses under this home: the instance lock and the
        // link socket's name both derive from it.
        dataFolder = m_home.filePath(QStringLiteral("data/Ostrel/Ostrel"));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        ASSERT_TRUE(WInstanceLock::acquire(dataFolder));
        ASSERT_TRUE(WAppLinks::instance().listen(dataFolder));
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
    }
    void TearDown() override
    {
        WWebAuthSession::cancel();
        WAppLinks::instance().stopListening();
        WPlatformServices::reset();
        // The home folder goes with the test; its lock must not outlive it.
        WInstanceLock::releaseAll();
    }

    // Starts Ostrel with `link` as its first argument and lets this instance serve it meanwhile.
    int startOstrelWith(const QString& link)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("OSTREL_APP_LIBRARY"), QStringLiteral(OSTREL_APP_LIB));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(OSTREL_EXE), { link });
        if (!process.waitForStarted())
            return -1;
        const bool ended = testsupport::waitUntil([&process] { return process.state() == QProcess::NotRunning; });
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        m_err = QString::fromUtf8(process.readAllStandardError());
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The page's return, echoing the state of the sign-in it was opened for.
    static QString appleCallback(const char* idToken, const QString& state)
    {
        const QByteArray json = QByteArray("{\"id_token\":\"") + idToken + "\",\"user\":{\"name\":\"Ada\"}}";
        return QStringLiteral("pvnapp://cb?data=")
            + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral("&state=") + state;
    }

    testsupport::ThemeInForce theme;
    QString dataFolder;
    std::shared_ptr<WFakeUrlLauncher> launcher;
    QString m_err;

private:
    QTemporaryDir m_home;
};

} // namespace

TEST_F(AppLinkProcessTest, ASecondStartWithTheCallbackCompletesTheWaitingWebSignIn)
{
    int linksTaken = 0;
    QObject scope;
    QObject::connect(&WAppLinks::instance(), &WAppLinks::linkReceived, &scope, [&linksTaken] { ++linksTaken; });
    // Nobody waits yet: the link is taken and dropped.
    ASSERT_EQ(startOstrelWith(appleCallback("too-early", QStringLiteral("x"))), 0) << m_err.toStdString();
    EXPECT_EQ(linksTaken, 1);

    std::vector<WAuthData> received;
    MacosAppleWebLoginState login([&received](const WAuthData& data) { received.push_back(data); });
    auto outcome = testsupport::watch(login.handleLogin());
    ASSERT_TRUE(testsupport::waitUntil([this] { return WWebAuthSession::isWaiting() && !launcher->launches.empty(); }));
    const QString state = QUrlQuery(launcher->launches.front().first).queryItemValue(QStringLiteral("state"));

    ASSERT_EQ(startOstrelWith(appleCallback("from-the-page", state)), 0) << m_err.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].idToken, QStringLiteral("from-the-page"));
    EXPECT_EQ(received[0].name, QStringLiteral("Ada"));
    EXPECT_EQ(linksTaken, 2);
}
