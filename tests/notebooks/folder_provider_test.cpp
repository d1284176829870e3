/*
 * Checks how the folder provider keeps three things in step: its in-memory list, the local folder
 * table and the REST server. The tests seed rows, start a provider, act on it, then compare the
 * list, the stored rows and the logged requests. A row's state is carried by three fields: a
 * missing rid means the server has not yet named it, ack 1 means a change is pending, and a
 * negated uid marks it as deleted. Local changes come first and the server's answer later, so many
 * checks poll the store before they count requests. A second provider over the same table stands
 * for the next start of the program.
 */
#include "notebooks_fixture.h"

#include "data/net/rest/resource_apis.h"
#include "kit/user/w_user.h"
#include "notebooks/folders/folder_provider.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

using namespace notebookstest;

namespace {

// Path of the whole collection. A single folder is addressed by adding its rid, as in
// "/rest/zub_folder/31".
const QString kFolders = QStringLiteral("/rest/zub_folder");

class FolderProviderTest : public NotebooksFixture {
protected:
    void SetUp() override
    {
        NotebooksFixture::SetUp();
        // New folder ids come from the clock: let it move so that each folder gets its own.
        WDayUtils::setClockForTesting([tick = std::make_shared<qint64>(0)] { return testNowMs() + ++*tick; });
        uid = server.user(QStringLiteral("user-login-12345678"))->value("id", qint64(0));
        // Must be positive: the tests tell live rows from deleted ones by the sign of uid, and a
        // user missing on the server would give 0.
        ASSERT_GT(uid, 1);
        // Stored negated: the store goes by the absolute value.
        m_users->setUser(WUser::fromJson(Json { { "login_id", "user-login-12345678" }, { "id", -uid } }));
    }

    qint64 uid = 0;

    // The defaults describe a settled row of the current user that has no rid. row(9, "Deleted",
    // 5, -uid, 1) is instead a folder the server knows as 5, deleted locally and still pending.
    FolderModel row(qint64 fid, const QString& name, std::optional<qint64> rid = std::nullopt,
        std::optional<qint64> owner = std::nullopt, qint64 ack = 0) const
    {
        FolderModel folder;
        folder.fid = fid;
        folder.name = name;
        folder.rid = rid;
        folder.uid = owner.value_or(uid);
        folder.ack = ack;
        return folder;
    }
    // Returns the table's row id, which is what stored() takes. It is separate from fid, which two
    // rows may share.
    qint64 insert(const FolderModel& folder) { return await(db.insert(folder, dbFolderTable())); }
    std::optional<FolderModel> stored(qint64 id) { return await(db.getById(id, dbFolderTable())); }
    QList<FolderModel> allRows() { return await(db.getAll(dbFolderTable())); }

    static QStringList names(const QList<FolderModel>& folders)
    {
        QStringList out;
        for (const FolderModel& folder : folders)
            out.append(folder.name.value_or(QString()));
        return out;
    }
    // Matches by prefix, so requests for the collection and for single folders are both counted.
    // Check the path where the difference matters.
    QList<LoggedRequest> folderRequests(const QString& method) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : server.requests())
            if (logged.method == method && logged.path.startsWith(kFolders))
                out.append(logged);
        return out;
    }
    // Lets the deletions `init` sends one tick later go out.
    void initAndTick(FolderProvider& folders)
    {
        await(folders.init());
        WUiClock::instance().advance(16);
        kittest::drainEvents();
    }
};

} // namespace

// The limit lies between 49 characters, accepted, and 50, refused. The check for taken names is
// case-sensitive, so "work" may stand beside "Work".
TEST_F(FolderProviderTest, NameRulesRefuseLongAndTakenNames)
{
    const QList<FolderModel> folders { row(1, "Work") };
    struct Case {
        QString name;
        std::optional<QString> refusal;
    };
    const QList<Case> cases {
        { QString(49, QLatin1Char('x')), std::nullopt },
        { QString(50, QLatin1Char('x')), QStringLiteral("sheet.folder.name_is_too_long") },
        { "Work", QStringLiteral("sheet.folder.name_token") },
        { "work", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderProvider::nameRefusal(c.name, folders), c.refusal) << c.name.toStdString();
}

TEST_F(FolderProviderTest, QuickAddsListByNameAndPushEachRowOnce)
{
    FolderProvider folders;
    initAndTick(folders);
    // Three creates in a row: their pushes overlap unless they wait for each other.
    await(folders.create("b"));
    await(folders.create("A"));
    await(folders.create("a"));
    // The order comes from the names and not from creation: b, A, a is listed as A, a, b.
    EXPECT_EQ(names(folders.list()), QStringList({ "A", "a", "b" }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<FolderModel> rows = allRows();
        return std::all_of(rows.begin(), rows.end(), [](const FolderModel& f) { return f.ack == 0 && f.rid; });
    }));
    // Lets events still queued run before counting, so that a repeated push has a chance to appear
    // in the log.
    kittest::drainEvents();
    const QList<LoggedRequest> posts = folderRequests("POST");
    ASSERT_EQ(posts.size(), 3);
    QStringList sent;
    for (const LoggedRequest& post : posts) {
        sent.append(QString::fromStdString(post.json.value("name", std::string())));
        EXPECT_FALSE(post.json.contains("uid"));
        EXPECT_FALSE(post.json.contains("rid"));
        EXPECT_EQ(post.json.value("ack", 0), 1);
    }
    // Sorted because only the set of names sent matters here, not the order of arrival.
    sent.sort();
    EXPECT_EQ(sent, QStringList({ "A", "a", "b" }));
    EXPECT_TRUE(folderRequests("PUT").isEmpty());
    // The server's answer must reach the in-memory list as well as the table.
    for (const FolderModel& folder : folders.list())
        EXPECT_TRUE(folder.rid && folder.ack == 0);
}

// Of four rows one is shown: fid 8 belongs to user 99, fid 9 carries a negated uid, and the two
// rows with fid 7 collapse into one.
TEST_F(FolderProviderTest, InitShowsOwnRowsOncePerFid)
{
    insert(row(7, "Zeta"));
    insert(row(7, "Alpha"));
    insert(row(8, "Other user", std::nullopt, 99));
    insert(row(9, "Deleted", 5, -uid, 1));
    FolderProvider folders;
    initAndTick(folders);
    EXPECT_EQ(names(folders.list()), QStringList({ "Alpha" }));
}

TEST_F(FolderProviderTest, OfflineCreateStaysPendingUntilTheNextAdd)
{
    server.script(QStringLiteral("POST"), kFolders, Scripted::http(500).times(1));
    FolderProvider folders;
    initAndTick(folders);
    // Capturing starts before the create because the failed push reports on stderr.
    testsupport::StderrCapture capture;
    const FolderModel first = await(folders.create("Offline"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !folders.isPushing(); }));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("failed to sync folder: "))) << capture.text().toStdString();
    EXPECT_EQ(stored(*first.id)->ack, 1);
    EXPECT_FALSE(stored(*first.id)->rid);

    const FolderModel second = await(folders.create("Online"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(*first.id)->ack == 0 && stored(*second.id)->ack == 0; }));
    EXPECT_TRUE(stored(*first.id)->rid);
    // One failed POST for the first folder, its retry, and one for the second make three.
    EXPECT_EQ(folderRequests("POST").size(), 3);
}

TEST_F(FolderProviderTest, RenamePutsTheNewNameAndListsItOnce)
{
    const qint64 id = insert(row(3, "Old", 31));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.applyName(folders.list().first(), "New"));
    // Checked before waiting for the stored ack to settle: the rename replaces the list entry
    // rather than adding a second one.
    EXPECT_EQ(names(folders.list()), QStringList({ "New" }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(id)->ack == 0; }));
    const QList<LoggedRequest> puts = folderRequests("PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().path, kFolders + "/31");
    // The id in the body is the rid, 31, not the fid 3 or the local row id.
    EXPECT_EQ(puts.first().json.value("id", 0), 31);
    EXPECT_EQ(puts.first().json.value("name", std::string()), "New");
    EXPECT_EQ(stored(id)->name, "New");
}

TEST_F(FolderProviderTest, DeleteWithoutRidSendsNothingAndKeepsTheMark)
{
    const qint64 id = insert(row(4, "Local", std::nullopt, uid, 1));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.removeConfirmed(folders.list().first()));
    kittest::drainEvents();
    EXPECT_TRUE(folders.list().isEmpty());
    // Without a rid there is nothing to name to the server, so the row stays as a marked, pending
    // record, even across the next start.
    EXPECT_EQ(stored(id)->uid, -uid);
    EXPECT_EQ(stored(id)->ack, 1);
    EXPECT_TRUE(folderRequests("DELETE").isEmpty());

    FolderProvider next;
    initAndTick(next);
    EXPECT_TRUE(folderRequests("DELETE").isEmpty());
    EXPECT_TRUE(stored(id));
}

TEST_F(FolderProviderTest, OfflineDeleteGoesOutAtTheNextStart)
{
    const qint64 id = insert(row(5, "Synced", 77));
    // Only the single-folder path fails, and only once, so the retry at the next start can
    // succeed.
    server.script(QStringLiteral("DELETE"), kFolders + "/77", Scripted::http(500).times(1));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.removeConfirmed(folders.list().first()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return folderRequests("DELETE").size() == 1; }));
    kittest::drainEvents();
    EXPECT_EQ(folderRequests("DELETE").first().json.value("id", 0), 77);
    EXPECT_EQ(stored(id)->uid, -uid);

    FolderProvider next;
    initAndTick(next);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !stored(id); }));
    const QList<LoggedRequest> deletes = folderRequests("DELETE");
    ASSERT_EQ(deletes.size(), 2);
    // The retry differs from the first attempt: it goes to the collection path with a list of
    // rids, where the immediate delete used "/77" and a single id.
    EXPECT_EQ(deletes.last().path, kFolders);
    EXPECT_EQ(deletes.last().json["ids"], Json::array({ 77 }));
}

TEST_F(FolderProviderTest, DeleteDuringTheCreatePushIsSentAtTheNextStart)
{
    server.script(QStringLiteral("POST"), kFolders, Scripted::delay(300).times(1));
    FolderProvider folders;
    initAndTick(folders);
    const FolderModel created = await(folders.create("Brief"));
    // The create is still on its way: the folder has no rid yet, so nothing is sent now.
    await(folders.removeConfirmed(created));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(*created.id)->rid.has_value(); }));
    kittest::drainEvents();
    // The late answer to the create may fill in the rid but must leave the deletion mark and ack
    // alone, or the next start would not know to delete the folder on the server.
    EXPECT_EQ(stored(*created.id)->ack, 1);
    EXPECT_EQ(stored(*created.id)->uid, -uid);
    // Read now, because the next start erases the row once the deletion has gone through.
    const qint64 rid = *stored(*created.id)->rid;

    FolderProvider next;
    initAndTick(next);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !stored(*created.id); }));
    EXPECT_EQ(folderRequests("DELETE").last().json["ids"], Json::array({ rid }));
}

TEST_F(FolderProviderTest, DeleteListMarksRowsAndAsksTheServerToDropAll)
{
    const qint64 synced = insert(row(1, "One", 11));
    const qint64 local = insert(row(2, "Two", std::nullopt, uid, 1));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.deleteList());
    EXPECT_TRUE(folders.list().isEmpty());
    // Both rows go after the one request, including "Two", which never had a rid.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !stored(synced) && !stored(local); }));
    const QList<LoggedRequest> deletes = folderRequests("DELETE");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first().path, kFolders);
    // A DELETE on the collection with neither key asks for all folders to be dropped.
    for (const char* key : { "id", "ids" })
        EXPECT_FALSE(deletes.first().json.contains(key));
}

// With no rid in any row there is no request, and so no answer that would let the marked row be
// erased.
TEST_F(FolderProviderTest, DeleteListWithoutServerFoldersOnlyMarks)
{
    const qint64 local = insert(row(2, "Two", std::nullopt, uid, 1));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.deleteList());
    kittest::drainEvents();
    EXPECT_TRUE(folderRequests("DELETE").isEmpty());
    EXPECT_EQ(stored(local)->uid, -uid);
}

TEST_F(FolderProviderTest, SyncReplacesVisibleRowsAndKeepsLocallyDeletedOnes)
{
    // Puts a folder on the server directly, so that the provider can only learn of it through the
    // sync.
    await(FolderApis::create(Json { { "fid", 500 }, { "name", "Server" }, { "ack", 0 } }));
    const qint64 visible = insert(row(1, "Local", 11));
    const qint64 marked = insert(row(2, "Gone", std::nullopt, -uid, 1));
    FolderProvider folders;
    initAndTick(folders);
    await(folders.syncFolderWithRemote());
    EXPECT_EQ(names(folders.list()), QStringList({ "Server" }));
    EXPECT_EQ(folders.list().first().ack, 0);
    EXPECT_TRUE(folders.list().first().rid);
    EXPECT_FALSE(stored(visible));
    // The marked row must outlive the replacement, as it is the only local record of the deletion.
    EXPECT_TRUE(stored(marked));
}

TEST_F(FolderProviderTest, FailedSyncKeepsTheFolders)
{
    insert(row(1, "Local", 11));
    server.script(QStringLiteral("GET"), kFolders, Scripted::http(500));
    FolderProvider folders;
    initAndTick(folders);
    testsupport::StderrCapture capture;
    // The failure is logged and the call still completes; the list is left as it was instead of
    // being emptied.
    await(folders.syncFolderWithRemote());
    EXPECT_TRUE(capture.text().contains(QStringLiteral("failed to sync folder with remote: ")));
    EXPECT_EQ(names(folders.list()), QStringList({ "Local" }));
}
