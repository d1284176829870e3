/*
 * Checks which start steps and root holders the subsystems' installs register, and in what order.
 * A test calls install() with a list of subsystems, which empties the two process-wide registries,
 * StartSteps and RootHolders, before it runs the installs; steps(), startHolders() and
 * lazyHolders() then read the registries back as names, so a whole order is compared as one list.
 * One test also runs the steps of the readStores phase and looks at what the stores list
 * afterwards. The registries are singletons, so the fixture copies both before a test and puts the
 * copies back after it.
 */
#include "notebooks_fixture.h"

#include "chat/chat_install.h"
#include "export/export_install.h"
#include "notebooks/notebooks_install.h"
#include "notes/notes_install.h"
#include "platform/speech/w_speech_recognition.h"
#include "recording/recording_install.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/shell_install.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"
#include "sources/sources_install.h"
#include "sources/store/source_provider.h"
#include "support/fake_host.h"

#include <functional>
#include <vector>

using namespace notebookstest;

namespace {

// The subsystems' installs, in the order the App entry calls them.
enum class Subsystem { shell, recording, sources, notes, notebooks, chat, exporting };

// The order matters for the holders, which are listed as their installs ran, but not for the
// steps. The tests use this list as it stands, twice in a row and backwards.
const std::vector<Subsystem> kAppOrder = { Subsystem::shell, Subsystem::recording, Subsystem::sources, Subsystem::notes,
    Subsystem::notebooks, Subsystem::chat, Subsystem::exporting };

// The start order of the whole app; the expectations below are all drawn from it.
const QStringList kAppSteps = { "prepareNotebook", "prepareSource", "prepareLatestNote", "prepareDb" };
// RecordProvider leads only because recording installs before sources; the backwards case expects
// the two swapped.
const QStringList kAppStartHolders = { "RecordProvider", "SourceProvider" };
const QStringList kAppLazyHolders = { "PhoneCallProvider", "LatestNoteProvider", "NoteProvider", "TemplateProvider",
    "NotebookProvider", "FolderProvider", "ChatProvider", "SkillProvider", "PublishProfileProvider" };

class StartOrderTest : public NotebooksFixture {
protected:
    void SetUp() override
    {
        // The copies are taken after the base fixture has set up, so that TearDown gives the base
        // back the registries as it left them.
        NotebooksFixture::SetUp();
        m_steps = StartSteps::instance();
        m_holders = RootHolders::instance();
    }
    void TearDown() override
    {
        StartSteps::instance() = m_steps;
        RootHolders::instance() = m_holders;
        // recording::install() is handed the app side of m_host, which dies with the fixture. Both
        // static messengers are cleared first, so that neither can point at a dead host in a later
        // test.
        WRecorderIOSMethodChannel::setMessenger(nullptr);
        WSpeechRecognition::setMessenger(nullptr);
        NotebooksFixture::TearDown();
    }

    // A process that has installed nothing yet, then `subsystems` in the given order.
    void install(const std::vector<Subsystem>& subsystems)
    {
        // Tests call install() several times in a loop, so each call must start from empty
        // registries; otherwise the steps and holders of one case would show up in the next.
        StartSteps::resetForTests();
        RootHolders::instance().clear();
        for (const Subsystem subsystem : subsystems) {
            switch (subsystem) {
            case Subsystem::shell:
                shell::install();
                break;
            case Subsystem::recording:
                recording::install(&m_host.appSide());
                break;
            case Subsystem::sources:
                sources::install();
                break;
            case Subsystem::notes:
                notes::install();
                break;
            case Subsystem::notebooks:
                notebooks::install();
                break;
            case Subsystem::chat:
                chat::install();
                break;
            case Subsystem::exporting:
                exporting::install();
                break;
            }
        }
    }

    static QStringList steps()
    {
        QStringList names;
        for (const StartSteps::Step& step : StartSteps::instance().ordered())
            names.append(StartSteps::name(step.id));
        return names;
    }
    static QStringList namesOf(const QList<const QMetaObject*>& types)
    {
        QStringList names;
        for (const QMetaObject* type : types)
            names.append(QString::fromLatin1(type->className()));
        return names;
    }
    static QStringList startHolders() { return namesOf(RootHolders::instance().startTypes()); }
    static QStringList lazyHolders() { return namesOf(RootHolders::instance().lazyTypes()); }

private:
    // Copied at construction and again in SetUp; the second copy is the one TearDown restores.
    StartSteps m_steps = StartSteps::instance();
    RootHolders m_holders;
    testsupport::FakeHost m_host;
};

} // namespace

TEST_F(StartOrderTest, TheAppsInstallsGiveTheStartOrderOnceOrTwice)
{
    // With two rounds the list has 14 entries instead of 7, yet the expected names stay the same:
    // installing a subsystem again must neither add a second entry nor move the first.
    for (const int times : { 1, 2 }) {
        std::vector<Subsystem> order;
        for (int i = 0; i < times; ++i)
            order.insert(order.end(), kAppOrder.begin(), kAppOrder.end());
        // The doubled list goes in with one call, because a second install() call would clear the
        // registries and hide a duplicate.
        install(order);
        EXPECT_EQ(steps(), kAppSteps) << times;
        EXPECT_EQ(startHolders(), kAppStartHolders) << times;
        EXPECT_EQ(lazyHolders(), kAppLazyHolders) << times;
    }
}

TEST_F(StartOrderTest, TheStoresStepsAreTheRealStoresAndFillTheirBuffers)
{
    {
        // The providers that write the two records are gone before a step runs; the checks at the
        // end use new ones.
        NotebookProvider notebooks;
        await(notebooks.addToLocal(notebook(3, QStringLiteral("Kept"))));
        SourceProvider sources;
        SourceModel source;
        source.id = 30;
        source.nid = 3;
        source.type = QStringLiteral("text2");
        await(sources.addToLocal(source));
    }
    install(kAppOrder);
    // Only the store-reading phase runs here, and each step is awaited before the next one starts.
    for (const StartSteps::Step& step : StartSteps::instance().ordered()) {
        if (step.phase == StartPhase::readStores)
            await(step.run());
    }
    // These providers are new and nothing here asks them to load, so list() must find the records
    // already in place.
    EXPECT_EQ(idsOf(NotebookProvider().list()), (QList<std::optional<qint64>> { 3 }));
    EXPECT_EQ(testsupport::pluck(SourceProvider().list(), &SourceModel::id), (QList<std::optional<qint64>> { 30 }));
}

TEST_F(StartOrderTest, SomeSubsystemsOrAnotherInstallOrderKeepTheirPartOfTheOrder)
{
    using S = Subsystem;
    struct Case {
        const char* what;
        std::vector<Subsystem> installs;
        QStringList steps;
        QStringList startHolders;
        QStringList lazyHolders;
    };
    // Each row's steps end with prepareDb, even for recording alone, which has no other step. The
    // pair "sources, notes" and "notes, sources" gives the same steps, whereas "notes, notebooks,
    // chat" and "notebooks, notes" show the lazy holders changing places with the installs.
    const std::vector<Case> cases = {
        { "notes", { S::notes }, { "prepareLatestNote", "prepareDb" }, {},
            { "LatestNoteProvider", "NoteProvider", "TemplateProvider" } },
        { "sources, notes", { S::sources, S::notes }, { "prepareSource", "prepareLatestNote", "prepareDb" },
            { "SourceProvider" }, { "LatestNoteProvider", "NoteProvider", "TemplateProvider" } },
        { "notes, sources", { S::notes, S::sources }, { "prepareSource", "prepareLatestNote", "prepareDb" },
            { "SourceProvider" }, { "LatestNoteProvider", "NoteProvider", "TemplateProvider" } },
        { "notebooks", { S::notebooks }, { "prepareNotebook", "prepareDb" }, {},
            { "NotebookProvider", "FolderProvider" } },
        { "notes, notebooks, chat", { S::notes, S::notebooks, S::chat },
            { "prepareNotebook", "prepareLatestNote", "prepareDb" }, {},
            { "LatestNoteProvider", "NoteProvider", "TemplateProvider", "NotebookProvider", "FolderProvider",
                "ChatProvider", "SkillProvider" } },
        { "notebooks, notes", { S::notebooks, S::notes }, { "prepareNotebook", "prepareLatestNote", "prepareDb" }, {},
            { "NotebookProvider", "FolderProvider", "LatestNoteProvider", "NoteProvider", "TemplateProvider" } },
        { "recording", { S::recording }, { "prepareDb" }, { "RecordProvider" }, { "PhoneCallProvider" } },
        { "chat, export", { S::chat, S::exporting }, { "prepareDb" }, {}, { "ChatProvider", "SkillProvider", "PublishProfileProvider" } },
        // The app's installs backwards: the steps keep their order, the holders follow the installs.
        { "the app's backwards", { kAppOrder.rbegin(), kAppOrder.rend() }, kAppSteps,
            { "SourceProvider", "RecordProvider" },
            { "PublishProfileProvider", "ChatProvider", "SkillProvider", "NotebookProvider", "FolderProvider", "LatestNoteProvider",
                "NoteProvider", "TemplateProvider", "PhoneCallProvider" } },
    };
    for (const Case& c : cases) {
        install(c.installs);
        EXPECT_EQ(steps(), c.steps) << c.what;
        EXPECT_EQ(startHolders(), c.startHolders) << c.what;
        EXPECT_EQ(lazyHolders(), c.lazyHolders) << c.what;
    }
}
