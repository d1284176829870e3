/*
 * Checks the service through which the app's shell reaches a recording, first with nothing
 * installed and then after recording::install. The second test mounts the root holders, starts a
 * recording at the provider itself and then pauses and stops it through the service, so both must
 * work on the same recording. Holders and services are process-wide, so teardown clears them.
 */
#include "recording_fixture.h"

#include "recording/phone/phone_call_provider.h"
#include "platform/speech/w_speech_recognition.h"
#include "recording/recording_install.h"
#include "recording/session/record_provider.h"
#include "shell/services/recording_services.h"
#include "shell/startup/root_holders.h"

#include <QSignalSpy>

using namespace recordingtest;
using testsupport::await;

namespace {

class RecordingServicesTest : public RecordingFixture {
protected:
    void TearDown() override
    {
        // These go first, while the fake host and the kit's singletons are still set up; the base
        // teardown takes those down.
        RootHolders::instance().clear();
        Services::resetForTests();
        // The host's messenger goes with the test.
        WSpeechRecognition::setMessenger(nullptr);
        RecordingFixture::TearDown();
    }
};

} // namespace

TEST_F(RecordingServicesTest, TheDefaultActsAsIfNothingRecords)
{
    Services::resetForTests();
    RecordingServices& services = Services::get<RecordingServices>();
    EXPECT_TRUE(services.isStop());
    EXPECT_FALSE(services.recordingId());
    EXPECT_TRUE(await(services.pause()));
    EXPECT_TRUE(await(services.resume()));
    EXPECT_TRUE(await(services.stop()));
    EXPECT_EQ(await(services.getDurationInSecond()), 0);
    EXPECT_FALSE(await(services.checkPermissionAndPromoteSettingIfNeed()));
    // The default is kept once made, so a reference taken earlier still points at the current
    // service.
    EXPECT_EQ(&Services::get<RecordingServices>(), &services);
}

TEST_F(RecordingServicesTest, InstallBuildsTheHolderWithTheRootAndServesIt)
{
    recording::install(&host.appSide());
    // The second install must change nothing: with duplicates, the lists checked next would hold
    // two entries.
    recording::install(&host.appSide());
    EXPECT_EQ(RootHolders::instance().startTypes(), QList<const QMetaObject*> { &RecordProvider::staticMetaObject });
    EXPECT_EQ(RootHolders::instance().lazyTypes(), QList<const QMetaObject*> { &PhoneCallProvider::staticMetaObject });
    QObject root;
    RootHolders::instance().mount(&root);
    auto* provider = WKeys::instance().holder<RecordProvider>();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->parent(), &root);

    RecordingServices& services = Services::get<RecordingServices>();
    QSignalSpy states(&services, &RecordingServices::recorderStateChanged);
    RecordProvider::StartOptions options;
    options.id = QStringLiteral("5_6");
    options.path = dir.filePath(QStringLiteral("a.m4a"));
    ASSERT_TRUE(await(provider->start(options)));
    WUiClock::instance().advance(250);
    settle();
    EXPECT_EQ(services.state(), QStringLiteral("record"));
    EXPECT_EQ(services.recordingId(), QStringLiteral("5_6"));
    ASSERT_EQ(states.count(), 1);
    EXPECT_TRUE(await(services.pause()));
    settle();
    EXPECT_TRUE(services.isPaused());
    EXPECT_TRUE(await(services.stop()));
    settle();
    EXPECT_TRUE(services.isStop());
    // One signal each for record, pause and stop.
    EXPECT_EQ(states.count(), 3);
}
