// The account actions of the settings through the whole app against the stand-in server: the app
// is installed and started as the executable starts it, the account page opens in its settings
// window, and each action runs with the stores filled from the server.

#include "account/account_install.h"
#include "account/account_services_impl.h"
#include "account/settings/my_account_page.h"
#include "data/net/rest/notebook_apis.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/store/notebook_provider.h"
#include "notebooks/timeline/timeline_page.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/analytics/i_tracker.h"
#include "shell/home/home_page.h"
#include "shell/services/recording_services.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/settings_provider.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/store/source_provider.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/services/bare_services.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;

// The login id is part of the user's address on the server as well: the delete test counts
// requests at "/rest/user/" plus this value, so the seeded user and the counted path must share
// it.
const char* const kLogin = "zub.account-actions";

// Remembers what the sign-out tells the trackers.
class RecordingTracker : public ITracker {
public:
    TrackerProvider provider() const override { return TrackerProvider::firebase; }
    QString storageKey() const override { return QStringLiteral("test_tracker"); }
    QCoro::Task<void> logEvent(QString, nlohmann::ordered_json, std::optional<double>) override { co_return; }
    QCoro::Task<void> clearUser() override
    {
        ++cleared;
        co_return;
    }
    // Counts calls instead of noting that one came, so expectSignedOut() can demand exactly one
    // clear and the recording test exactly none.
    int cleared = 0;
};

// The account subsystem's services with the recording tracker in the Firebase tracker's place.
class TrackedAccount : public AccountServicesImpl {
public:
    explicit TrackedAccount(std::shared_ptr<RecordingTracker> tracker)
        : m_tracker(std::move(tracker))
    { }
    // Hands out the very instance the fixture keeps, so a test reads its count from the object
    // that the account code called.
    std::shared_ptr<ITracker> firebaseTracker() override { return m_tracker; }

private:
    std::shared_ptr<RecordingTracker> m_tracker;
};

// Reports a running recording at every call. It is not part of SetUp; the one test that needs a
// recording puts it in place itself.
class RecordingUnderWay : public testsupport::BareRecordingServices {
public:
    QString state() const override { return QStringLiteral("recording"); }
};

// SetUp only prepares the data and the services. A test calls start() first, then
// openAccountPage(), runs a page handler under watch(), answers its alert with press() and moves
// kit time with tickUntil() until the flow is done. Waiting for the flow without tickUntil() would
// stall at any step that waits on the kit clock, because start() leaves that clock in manual mode.
class AccountActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to run before the user and the notebooks are prepared on it. A failed
        // assertion here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        // The id 7 ties the seeded data together: it is the `uid` of both notebooks below and the
        // suffix of the "data_safety_accepted_7" preference.
        testsupport::prepareSignedInUser(server, QStringLiteral("account_actions"),
            { { "login_id", kLogin }, { "id", 7 }, { "channel", "email" }, { "email", "ann@example.org" } });
        for (const char* title : { "First", "Second" })
            server.addRecord("zub_notebook", { { "uid", 7 }, { "title", title } });
        // These three preferences are seeded for later checks: "llw" has to survive a sign-out,
        // while the other two have to be gone once the account is deleted.
        await(WStorageUtils::putString(QStringLiteral("llw"), QStringLiteral("email")));
        await(WStorageUtils::putString(QStringLiteral("record_dialog_visible"), QStringLiteral("1")));
        await(WStorageUtils::putString(QStringLiteral("data_safety_accepted_7"), QStringLiteral("1")));
        testsupport::installApp(host, fakeHost);
        account::install();
        tracker = std::make_shared<RecordingTracker>();
        // Set after both installs, so that the tracked services are the ones in force whatever was
        // registered before.
        Services::set<AccountServices>(std::make_shared<TrackedAccount>(tracker));
    }

    void TearDown() override
    {
        // The clock is shared by the whole process, so it goes back to real time here; otherwise
        // the next test would start its app with time standing still.
        WUiClock::instance().setManual(false);
        // `host` is a member and outlives this method, so its contents are deleted by hand while
        // the app's services are still there. Only direct children are listed because each takes
        // its own children with it; a recursive list would hold pointers to widgets already
        // deleted.
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        testsupport::undoAppStart();
    }

    // The app started on its home page with both server notebooks loaded.
    bool start()
    {
        // Returns false instead of asserting, because GoogleTest's fatal assertions need a
        // function that returns void. Callers wrap the call in ASSERT_TRUE. `root` stays null
        // until this has run.
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return false;
        if (!waitUntil([] { return NotebookProvider::find() && NotebookProvider::find()->list().size() == 2; }))
            return false;
        // Manual only from here on: the start above runs in real time, and afterwards kit time
        // moves only through advance().
        WUiClock::instance().setManual(true);
        return true;
    }

    // The account page in a settings window over the home page.
    MyAccountPage* openAccountPage()
    {
        auto* page = new MyAccountPage;
        // Spawned instead of awaited, so that this method can go on and return the page while the
        // dialog is still open.
        spawn(showMacSubPageDialog(root->findChild<HomePage*>(), page), "test.account");
        waitUntil([&] { return page->isVisible(); });
        return page;
    }

    void advance(qint64 ms)
    {
        // The events are processed right after the step, so that work the new time set off has had
        // a turn before the caller looks at the result.
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }
    bool tickUntil(const std::function<bool()>& done)
    {
        // Each poll moves kit time by 50 ms unless `done` already holds, so a delay of one second
        // takes 1000 / 50 = 20 polls, not a real second. The condition is asked again after the
        // step, so a change caused by that step ends the wait in the same poll, and no time passes
        // once it holds.
        return waitUntil([&] {
            if (!done())
                advance(50);
            return done();
        });
    }

    // The buttons of the alert on top, whichever alert style asks.
    QList<QAbstractButton*> alertButtons() const
    {
        // Gives an empty list when there is no navigator, no route, or a top route that is not an
        // alert. press() relies on this and polls until the list fills.
        WNavigator* navigator = WNavigator::rootNavigator();
        WRoute* top = navigator ? navigator->currentRoute() : nullptr;
        if (!top)
            return {};
        if (auto* ios = qobject_cast<WIosAlertView*>(top->view())) {
            // Copied one by one, since a list of WAlertButton pointers does not convert to a list
            // of QAbstractButton pointers.
            QList<QAbstractButton*> buttons;
            for (WAlertButton* button : ios->buttons())
                buttons.append(button);
            return buttons;
        }
        if (auto* mac = qobject_cast<WMacAlertView*>(top->view()))
            return mac->buttons();
        return {};
    }
    // Presses the alert's button labelled `label`.
    bool press(const QString& label)
    {
        // The alert may open some time after the handler was called, so its buttons are waited for
        // first. The label must match exactly, which is why tests pass the translated message; an
        // alert without that label gives false and nothing is clicked.
        if (!waitUntil([&] { return !alertButtons().isEmpty(); }))
            return false;
        for (QAbstractButton* button : alertButtons()) {
            if (button->text() == label) {
                button->click();
                QApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    // The server's notebooks were deleted (the store deletes them in the background).
    bool serverNotebooksGone()
    {
        // The order matters: first a DELETE must have reached the server, then the list is fetched
        // through the API. Asking the API instead of the provider shows the server's state and not
        // the local one.
        return waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("DELETE")) > 0; })
            && await(NotebookApis::getList()).isEmpty();
    }

    bool onSignInPage() const
    {
        // The class is matched by its name through Qt's meta-object, so this test needs no header
        // for the page. With no current page the answer is false.
        QWidget* current = RootPages::current();
        return current && current->inherits("LoginPage");
    }
    int settingsWindows() const
    {
        // Goes through all routes and not just the top one, so a settings window lying beneath
        // another route is counted too. Each comparison adds 0 or 1.
        int count = 0;
        for (WRoute* route : WNavigator::rootNavigator()->routes())
            count += qobject_cast<MacSettingsPanel*>(route->view()) != nullptr;
        return count;
    }

    // Everything the account held on this device is gone; what outlives a sign-out is kept.
    void expectSignedOut()
    {
        // Uses EXPECT throughout, so that one run reports every store that still holds something
        // and not just the first.
        EXPECT_TRUE(onSignInPage());
        EXPECT_EQ(settingsWindows(), 0);
        EXPECT_TRUE(NotebookProvider::find()->list().isEmpty());
        EXPECT_TRUE(SourceProvider::find()->list().isEmpty());
        EXPECT_FALSE(SettingsProvider::find()->settings().has_value());
        EXPECT_FALSE(PublishProfileProvider::find()->profile().has_value());
        EXPECT_FALSE(WUserProvider::find()->user().has_value());
        EXPECT_FALSE(WStorageUtils::getMap(QStringLiteral("user")).has_value());
        EXPECT_FALSE(WStorageUtils::getString(QStringLiteral("login_id")).has_value());
        EXPECT_EQ(WStorageUtils::getString(QStringLiteral("llw")), QStringLiteral("email"));
        // Polled, since the tracker's clear may still be on its way when the flow reports that it
        // is done.
        EXPECT_TRUE(waitUntil([&] { return tracker->cleared == 1; }));
    }

    // Members are destroyed in reverse order, so `host` goes before the fake host and the server
    // declared ahead of it.
    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    AppRoot* root = nullptr;
    std::shared_ptr<RecordingTracker> tracker;
};

} // namespace

TEST_F(AccountActionsTest, SignOutEmptiesTheStoresAndEndsOnTheSignInPage)
{
    ASSERT_TRUE(start());
    // Settings and profile are filled by hand, so that finding them empty afterwards shows that
    // the sign-out cleared them.
    SettingsProvider::find()->setSettings(SettingsModel::fromJson({ { "uid", 7 } }));
    await(PublishProfileProvider::find()->setProfile(
        PublishProfileModel::fromJson({ { "id", 1 }, { "uid", 7 }, { "slug", "ann" } })));
    MyAccountPage* page = openAccountPage();
    ASSERT_TRUE(page);

    // No alert is answered here: without a recording under way the flow runs to its end
    // unprompted, unlike in the next test.
    auto flow = testsupport::watch(page->handleLogout());
    // The sign-in page comes a second after the last store step, on the kit clock.
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->error);
    expectSignedOut();
}

TEST_F(AccountActionsTest, NothingIsSignedOutWhileARecordingRuns)
{
    ASSERT_TRUE(start());
    // Replaced only after start(), so the app comes up with its usual recording services and just
    // the sign-out meets a running recording.
    Services::set<RecordingServices>(std::make_shared<RecordingUnderWay>());
    MyAccountPage* page = openAccountPage();
    auto flow = testsupport::watch(page->handleLogout());
    // Continue only closes the notice here. The flow still finishes, but the page, the notebooks,
    // the user and the tracker must all be as before.
    ASSERT_TRUE(press(wTr(Msg::commonContinue)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    EXPECT_FALSE(onSignInPage());
    EXPECT_EQ(NotebookProvider::find()->list().size(), 2);
    EXPECT_TRUE(WUserProvider::find()->user().has_value());
    EXPECT_EQ(tracker->cleared, 0);
}

TEST_F(AccountActionsTest, DeletingTheAccountRemovesItsDataOnTheServerThenSignsOut)
{
    ASSERT_TRUE(start());
    MyAccountPage* page = openAccountPage();

    // Cancelled: nothing is sent.
    auto cancelled = testsupport::watch(page->handleDeleteAccount());
    ASSERT_TRUE(press(wTr(Msg::commonCancel)));
    ASSERT_TRUE(tickUntil([&] { return cancelled->done; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/user/") + kLogin, QStringLiteral("DELETE")), 0);
    EXPECT_EQ(NotebookProvider::find()->list().size(), 2);

    // Runs on the same page as the cancelled attempt, so it also shows that cancelling leaves the
    // action usable. The request count below must be exactly 1, as the first attempt sent none.
    auto flow = testsupport::watch(page->handleDeleteAccount());
    ASSERT_TRUE(press(wTr(Msg::commonConfirm)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->error);
    EXPECT_TRUE(serverNotebooksGone());
    EXPECT_EQ(server.count(QStringLiteral("/rest/user/") + kLogin, QStringLiteral("DELETE")), 1);
    // Both were seeded in SetUp and are checked here because expectSignedOut() does not look at
    // them.
    EXPECT_FALSE(WStorageUtils::getString(QStringLiteral("record_dialog_visible")).has_value());
    EXPECT_FALSE(WStorageUtils::getString(QStringLiteral("data_safety_accepted_7")).has_value());
    expectSignedOut();
}

TEST_F(AccountActionsTest, SyncMergesTheServerListsAndTellsTheHomePage)
{
    ASSERT_TRUE(start());
    // A third notebook reaches the server from another device.
    server.addRecord("zub_notebook", { { "uid", 7 }, { "title", "Third" } });
    int synced = 0;
    const QMetaObject::Connection listening = QObject::connect(
        &WEventEmitterExtension::instance(), &WEventEmitterExtension::syncRequested, [&] { ++synced; });
    MyAccountPage* page = openAccountPage();
    auto flow = testsupport::watch(page->handleSync());
    ASSERT_TRUE(press(wTr(Msg::commonContinue)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    // Lower bounds, because the start has already fetched the notebooks once. That the sync
    // fetched them again shows in the list growing from 2 to 3: the third was added to the server
    // after the start.
    EXPECT_GE(server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("GET")), 1);
    EXPECT_GE(server.count(QStringLiteral("/rest/zub_source"), QStringLiteral("GET")), 1);
    EXPECT_EQ(NotebookProvider::find()->list().size(), 3);
    EXPECT_EQ(synced, 1);
    // The lambda refers to the local `synced`, while the emitter is shared by the process and
    // lives on, so the connection must end with the test.
    QObject::disconnect(listening);
}

// What a user met: after a sync the recording notebooks had lost the titles given on this device,
// a notebook its time, and the sample its notes.
TEST_F(AccountActionsTest, SyncKeepsTitlesTimesAndLocalNotes)
{
    ASSERT_TRUE(start());
    NotebookProvider& notebooks = *NotebookProvider::find();
    NoteProvider& notes = *NoteProvider::find();
    // A missing time counts as 0, so two missing times compare as equal.
    const auto ms = [](const std::optional<WDateTime>& time) { return time ? time->millisecondsSinceEpoch() : 0; };

    // Titled here after its recording (the title stays on this device), a moment after the
    // server last touched it.
    const NotebookModel recorded = notebooks.list().at(0);
    NotebookModel titled = recorded;
    titled.title = QStringLiteral("Budget review");
    titled.snippet = QStringLiteral("Costs go down next quarter.");
    // One minute (60,000 ms) past the server's time T. After the sync the notebook must still say
    // T + 60,000 and not fall back to T.
    titled.updated_time = WDateTime::fromMillisecondsSinceEpoch(ms(recorded.updated_time) + 60'000);
    await(notebooks.updateLocale(recorded, titled));
    // The server's title is blanked behind the app's back, so the sync is offered an empty title
    // against the one given here.
    Json* serverCopy = server.store().find(QStringLiteral("zub_notebook"), *recorded.id);
    ASSERT_NE(serverCopy, nullptr);
    (*serverCopy)["title"] = "";

    // A notebook kept on this device only, with its one note.
    NotebookModel sample;
    sample.id = -500;
    sample.is_local = true;
    sample.title = QStringLiteral("Sample");
    await(notebooks.addToLocal(sample));
    await(notes.start(sample, false, true));
    NoteModel note;
    note.nid = sample.id;
    note.is_local = true;
    note.title = QStringLiteral("Summary");
    note.stat = 0x1 | 0x8;
    await(notes.add(note));
    await(notes.stop());

    MyAccountPage* page = openAccountPage();
    auto flow = testsupport::watch(page->handleSync());
    ASSERT_TRUE(press(wTr(Msg::commonContinue)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    ASSERT_FALSE(flow->error);

    const std::optional<NotebookModel> afterTitled = notebooks.getNotebookById(*recorded.id);
    ASSERT_TRUE(afterTitled);
    EXPECT_EQ(afterTitled->title, QStringLiteral("Budget review"));
    EXPECT_EQ(afterTitled->snippet, QStringLiteral("Costs go down next quarter."));
    EXPECT_EQ(ms(afterTitled->updated_time), ms(titled.updated_time)) << "the time does not move back";
    EXPECT_EQ(ms(afterTitled->created_time), ms(recorded.created_time));
    ASSERT_TRUE(notebooks.getNotebookById(-500));
    EXPECT_EQ(await(notes.getPinnedNotesByNotebook(sample)).size(), 1);
    // The two server notebooks plus the local sample: the sync may neither drop the sample nor
    // list a notebook twice.
    EXPECT_EQ(notebooks.list().size(), 3);
}

// What a user met: the timeline said "Nothing here yet" beside notebooks with snippets: a sync had
// taken every snippet (kept only on this device) away.
TEST_F(AccountActionsTest, TheTimelineStillListsTheNotebooksAfterASync)
{
    ASSERT_TRUE(start());
    NotebookProvider& notebooks = *NotebookProvider::find();
    for (const NotebookModel& notebook : notebooks.list()) {
        NotebookModel titled = notebook;
        // The server's records were seeded with a user id and a title only, so this snippet exists
        // on the device alone and a sync that took the server's copy whole would lose it.
        titled.snippet = QStringLiteral("What was decided.");
        await(notebooks.updateLocale(notebook, titled));
    }
    // Checked before the sync as well, so that a failure further down points to the sync and not
    // to the way the groups are built.
    ASSERT_EQ(TimelinePage::buildGroups(notebooks.list()).size(), 1);
    ASSERT_EQ(TimelinePage::buildGroups(notebooks.list()).first().notebooks.size(), 2);

    MyAccountPage* page = openAccountPage();
    auto flow = testsupport::watch(page->handleSync());
    ASSERT_TRUE(press(wTr(Msg::commonContinue)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    const QList<TimelinePage::Group> groups = TimelinePage::buildGroups(notebooks.list());
    // Asserted before first() is called, which must not be used on an empty list.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().notebooks.size(), 2);
}

TEST_F(AccountActionsTest, ClearHistoryDeletesEveryNotebookAfterConfirming)
{
    ASSERT_TRUE(start());
    MyAccountPage* page = openAccountPage();
    auto flow = testsupport::watch(page->handleClear());
    ASSERT_TRUE(press(wTr(Msg::commonConfirm)));
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    // The local list must be empty as soon as the flow is done, whereas the deletions on the
    // server are waited for. The user remains, which sets this action apart from deleting the
    // account.
    EXPECT_TRUE(NotebookProvider::find()->list().isEmpty());
    EXPECT_TRUE(serverNotebooksGone());
    EXPECT_TRUE(WUserProvider::find()->user().has_value());
}
