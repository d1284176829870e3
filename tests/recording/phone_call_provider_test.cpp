// The phone-call store over the stand-in server and a real local database.
#include "phone_fixture.h"

#include "support/exception_of.h"

#include <QSignalSpy>

using namespace phonetest;

namespace {

class PhoneCallProviderTest : public PhoneFixture { };

// Leaves the local id unset, so the tests tell inserted rows apart by their remote id.
CallModel callRow(qint64 uid, const QString& remoteId, qint64 status)
{
    CallModel call;
    call.uid = uid;
    call.remote_id = remoteId;
    call.v_num = QStringLiteral("+14155550123");
    call.status = status;
    return call;
}

// Keeps the list's order and puts "-" for a call without remote id, so one comparison checks the
// order, the length and missing ids together.
QStringList remoteIds(const QList<CallModel>& calls)
{
    QStringList ids;
    for (const CallModel& call : calls)
        ids.append(call.remote_id.value_or(QStringLiteral("-")));
    return ids;
}

} // namespace

TEST_F(PhoneCallProviderTest, InitReadsOnlyThisUsersCallsAndNotifiesOnlyWithACachedNumber)
{
    // Rows 11 and 14 belong to user 7, 12 to another user and 13 to -1. Statuses 0 and 4 both come
    // back for user 7: init picks by uid and does not drop a row for its status.
    await(db.insert(callRow(kUserId, QStringLiteral("11"), 0), dbCallTable()));
    await(db.insert(callRow(8, QStringLiteral("12"), 0), dbCallTable()));
    await(db.insert(callRow(-1, QStringLiteral("13"), 0), dbCallTable()));
    await(db.insert(callRow(kUserId, QStringLiteral("14"), 4), dbCallTable()));
    QSignalSpy changed(provider, &PhoneCallProvider::changed);

    await(provider->init());
    EXPECT_EQ(remoteIds(provider->calls()), (QStringList { "11", "14" }));
    EXPECT_FALSE(provider->phoneCall());
    EXPECT_EQ(changed.count(), 0);

    // The cache key is "phone_call_" plus the user's id, here 7.
    await(WDbExtension::upsertCache(db, QStringLiteral("phone_call_7"),
        QStringLiteral(R"({"id":3,"uid":7,"phone":"4155550100","flag":0})")));
    await(provider->init());
    ASSERT_TRUE(provider->phoneCall());
    EXPECT_EQ(provider->phoneCall()->phone, QStringLiteral("4155550100"));
    EXPECT_FALSE(provider->isAnnouncementOn());
    // The spy was made before the first init, so this total of 1 is the second init's alone.
    EXPECT_EQ(changed.count(), 1);

    // Nobody signed in: the rows and the number kept under -1.
    WKeys::instance().unmount(m_users.get());
    // The key ends in -1, the id used with no user mounted, and JSON with nothing but a phone is
    // still enough for a number.
    await(WDbExtension::upsertCache(db, QStringLiteral("phone_call_-1"), QStringLiteral(R"({"phone":"2125550100"})")));
    await(provider->init());
    EXPECT_EQ(remoteIds(provider->calls()), (QStringList { "13" }));
    EXPECT_EQ(provider->phoneCall()->phone, QStringLiteral("2125550100"));
}

TEST_F(PhoneCallProviderTest, ToggleAnnouncementSendsTheOtherFlagAndFailsWithoutChange)
{
    struct Case {
        std::optional<qint64> flag;
        qint64 sent;
    };
    // An unset flag counts as on: 1 sends 0, 0 sends 1, and no flag sends 0.
    for (const Case& c : { Case { 1, 0 }, Case { 0, 1 }, Case { std::nullopt, 0 } }) {
        SCOPED_TRACE(c.flag ? *c.flag : -1);
        // Each pass adds a fresh record on the server, so the id in the PUT path below belongs to
        // this pass.
        const PhoneCallModel number = verifiedNumber(c.flag);
        provider->setPhoneCall(number);
        server.clearLog();
        await(provider->toggleAnnouncement());
        const testserver::LoggedRequest put = server.last(
            QStringLiteral("/rest/zub_call_verification/") + QString::number(*number.id), QStringLiteral("PUT"));
        // An empty method means no PUT to that path was logged, so the test stops before it reads
        // the body.
        ASSERT_FALSE(put.method.isEmpty());
        EXPECT_EQ(put.json.value("flag", Json()), Json(c.sent));
        EXPECT_EQ(put.json.value("id", Json()), Json(*number.id));
        EXPECT_EQ(provider->phoneCall()->flag, c.sent);
        EXPECT_EQ(provider->phoneCall()->phone, number.phone);
        // The cache is polled because its write may end after the toggle's task does. The match is
        // on text, so it relies on JSON written without a blank after the colon.
        ASSERT_TRUE(testsupport::waitUntil([&] { return cached().value_or(QString()).contains("\"flag\":" + QString::number(c.sent)); }));
    }

    // A refused change leaves the number as it was and tells nobody.
    const std::optional<PhoneCallModel> before = provider->phoneCall();
    // Both snapshots hold flag 0, left by the last pass, where the unset flag was sent as 0.
    const std::optional<QString> cachedBefore = cached();
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_call_verification"), Scripted::http(500));
    QSignalSpy changed(provider, &PhoneCallProvider::changed);
    // The type "none" stands for no exception, so any other type proves that the failure reaches
    // the caller.
    EXPECT_NE(testsupport::exceptionOf(provider->toggleAnnouncement()).type, QStringLiteral("none"));
    EXPECT_EQ(provider->phoneCall(), before);
    EXPECT_EQ(cached(), cachedBefore);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PhoneCallProviderTest, ARefreshKeepsTheLocalIdAndUpdatesTheRow)
{
    // Made before startCall, so the count of 1 shows that adding a call notifies once; the same
    // spy later shows that refreshing adds nothing.
    QSignalSpy changed(provider, &PhoneCallProvider::changed);
    const CallModel call = startCall();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(call.id && call.remote_id);
    EXPECT_TRUE(call.v_num.value_or(QString()).startsWith(QLatin1String("+1")));
    EXPECT_NE(QString::number(*call.id), *call.remote_id) << "the row id is the app's own";
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows().first().uid, kUserId);

    // Changes the server's record and nothing local, so status 2 in the returned model, the list
    // and the table can come only from the refresh.
    server.setCallStatus(call.remote_id->toLongLong(), 2);
    const std::optional<CallModel> fresh = await(provider->refreshCall(call));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id, call.id);
    EXPECT_EQ(fresh->remote_id, call.remote_id);
    EXPECT_EQ(fresh->status, 2);
    EXPECT_EQ(provider->calls().first().status, 2);
    EXPECT_EQ(rows().first().status, 2);
    EXPECT_EQ(rows().first().remote_id, call.remote_id);
    EXPECT_EQ(changed.count(), 1) << "a refresh notifies nobody";

    // While the same call is being refreshed, a second refresh gives back the call it was given.
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_outgoing_call"), Scripted::hold().times(1));
    auto first = testsupport::watch(provider->refreshCall(call));
    // The request must be held before the second refresh starts; otherwise the first might be over
    // and its id already gone from refreshingIds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(provider->refreshingIds().contains(*call.remote_id));
    // This await would never end if the second refresh waited for the first, whose answer is still
    // held. It comes back with its own argument, old status included.
    const std::optional<CallModel> second = await(provider->refreshCall(call));
    EXPECT_EQ(second, call);
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_TRUE(provider->refreshingIds().isEmpty());

    // A call without remote id asks under the empty one and gets none.
    server.clearLog();
    CallModel bare = call;
    bare.remote_id.reset();
    EXPECT_FALSE(await(provider->refreshCall(bare)));
    // With no remote id the path ends right after the slash, and the single GET shows that the
    // request is still made.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_outgoing_call/"), QStringLiteral("GET")), 1);
}

TEST_F(PhoneCallProviderTest, FetchNotebookTakesOnlyACompleteAnswer)
{
    const CallModel call = startCall(QStringLiteral("2125550123"));
    const qint64 remote = call.remote_id->toLongLong();
    const QString path = QStringLiteral("/rest/zub_outgoing_call/") + *call.remote_id;

    // Not finished: no request at all.
    server.clearLog();
    EXPECT_FALSE(await(provider->fetchNotebook(call)));
    EXPECT_EQ(server.count(path), 0);

    // Status 3 is set on this copy alone: fetchNotebook goes by the model it is handed, not by the
    // status in the list or on the server.
    CallModel finished = call;
    finished.status = 3;
    // Finished, notebook not made yet; then only the notebook: the call stays.
    EXPECT_FALSE(await(provider->fetchNotebook(finished)));
    const Json notebook = server.addRecord(QStringLiteral("zub_notebook"), Json { { "uid", kUserId }, { "title", "Half" } });
    // Links a notebook to the call while no source exists for it, which makes the answer half
    // complete.
    server.store().upsert(QStringLiteral("zub_outgoing_call"), remote, Json { { "notebook_id", notebook["id"] } });
    EXPECT_FALSE(await(provider->fetchNotebook(finished)));
    // One GET for each of the two tries with the finished copy; the unfinished try above added
    // none.
    EXPECT_EQ(server.count(path, QStringLiteral("GET")), 2);
    EXPECT_EQ(provider->calls().size(), 1);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(Services::get<NotebookServices>().list().isEmpty());

    // A failure frees the call for the next try.
    server.script(QStringLiteral("GET"), path, Scripted::http(500).times(1));
    EXPECT_NE(testsupport::exceptionOf(provider->fetchNotebook(finished)).type, QStringLiteral("none"));
    // If the id stayed in fetchingIds after the error, the next try would be taken for a duplicate
    // and return nothing.
    EXPECT_TRUE(provider->fetchingIds().isEmpty());

    // Ready: both stores take theirs, the call leaves the list and the table.
    const Json made = server.finishCall(remote);
    server.script(QStringLiteral("GET"), path, Scripted::hold().times(1));
    auto fetching = testsupport::watch(provider->fetchNotebook(finished));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(await(provider->fetchNotebook(finished))) << "the same call is already being fetched";
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetching->done; }));
    ASSERT_FALSE(fetching->failure);
    // The outer optional is the task's outcome and the inner one the provider's result, hence the
    // two stars below once both are checked.
    ASSERT_TRUE(*fetching->value);
    const auto& [fetchedCall, fetchedNotebook] = **fetching->value;
    EXPECT_EQ(fetchedCall.id, call.id);
    EXPECT_EQ(fetchedNotebook.id, made["notebook"]["id"].get<qint64>());
    const QList<NotebookModel> notebooks = Services::get<NotebookServices>().list();
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.first().title, QStringLiteral("Call with 2125550123"));
    const QList<SourceModel> sources = Services::get<SourceServices>().list();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources.first().nid, fetchedNotebook.id);
    EXPECT_EQ(sources.first().type, QStringLiteral("audio2"));
    EXPECT_TRUE(provider->calls().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(provider->fetchingIds().isEmpty());
}

TEST_F(PhoneCallProviderTest, UnbindingClearsEverythingOnceTheServerAgreed)
{
    provider->setPhoneCall(verifiedNumber());
    // The cached number may be written after setPhoneCall returns. Without this wait, the check
    // for an empty cache at the end could pass only because nothing had been written yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cached().has_value(); }));
    const CallModel call = startCall();
    provider->setCurrentCall(call);
    // Made after the set-up, so the count of 1 means the whole unbinding, number, calls and
    // current call together, notifies once.
    QSignalSpy changed(provider, &PhoneCallProvider::changed);

    await(provider->unbindPhoneNumber());
    const testserver::LoggedRequest unbind = server.last(QStringLiteral("/rest/zub_call_verification"), "DELETE");
    EXPECT_EQ(unbind.json.value("phone", Json()), Json("4155550100"));
    EXPECT_TRUE(server.records(QStringLiteral("zub_call_verification")).empty());
    EXPECT_FALSE(provider->phoneCall());
    EXPECT_FALSE(provider->currentCall());
    EXPECT_TRUE(provider->calls().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(cached());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PhoneCallProviderTest, AFailedUnbindingKeepsTheOpenCallsForTheNextStart)
{
    provider->setPhoneCall(verifiedNumber());
    ASSERT_TRUE(testsupport::waitUntil([&] { return cached().has_value(); }));
    const CallModel call = startCall();
    QSignalSpy changed(provider, &PhoneCallProvider::changed);
    server.script(QStringLiteral("DELETE"), QStringLiteral("/rest/zub_call_verification"), Scripted::http(500));

    EXPECT_NE(testsupport::exceptionOf(provider->unbindPhoneNumber()).type, QStringLiteral("none"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(provider->phoneCall());
    EXPECT_EQ(provider->calls().size(), 1);
    EXPECT_FALSE(cached()) << "the cached number goes first";

    // After a restart the open call is still there, and so its notebook can still arrive.
    ASSERT_EQ(rows().size(), 1);
    // A second store over the same database sees only what was persisted: the row is there, the
    // cached number is not.
    PhoneCallProvider restarted;
    await(restarted.init());
    EXPECT_FALSE(restarted.phoneCall());
    ASSERT_EQ(restarted.calls().size(), 1);
    EXPECT_EQ(restarted.calls().first().remote_id, call.remote_id);
}
