/*
 * Gives notebook tests small builders for models and dates, and a fixture that points process-wide
 * objects at test directories, a test database and controlled clocks. SetUp puts these in place
 * before it mounts the user, and TearDown undoes them before the base class goes down. In between,
 * stored reads records back from disk and settle waits for work that a test did not await.
 */
#pragma once

#include "support/fake_audio_player.h"

#include "data/rest_fixture.h"

#include "data/db/db_tables.h"
#include "kit/db/w_db.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_path_utils.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/services/services.h"
#include "support/pluck.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QDir>

#include <memory>

namespace notebookstest {

using Json = nlohmann::ordered_json;
using testserver::LoggedRequest;
using testserver::Scripted;
using testsupport::await;

// 2026-03-10 12:00 local time, the tests' "now".
inline qint64 testNowMs()
{
    return WDateTime::local(2026, 3, 10, 12)->millisecondsSinceEpoch();
}

inline WDateTime localTime(int year, int month, int day)
{
    // Nine in the morning, so localTime(2026, 3, 10) lies three hours before testNowMs. The date
    // must be valid, as the result is dereferenced unchecked.
    return *WDateTime::local(year, month, day, 9);
}

inline NotebookModel notebook(std::optional<qint64> id, const QString& title = {})
{
    NotebookModel model;
    model.id = id;
    // An empty title leaves the model's default untouched.
    if (!title.isEmpty())
        model.title = title;
    return model;
}

inline QList<std::optional<qint64>> idsOf(const QList<NotebookModel>& list)
{
    return testsupport::pluck(list, &NotebookModel::id);
}

// The stand-in server, a signed-in user, an open local database, the kit's manual clock and a
// fixed "now".
class NotebooksFixture : public resttest::RestFixture {
protected:
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        // A failed assertion leaves only this function; a derived SetUp that called it carries on.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("documents"))) && QDir().mkpath(path(QStringLiteral("tmp"))));
        WPathUtils::instance().setDirectoriesForTesting(path(QStringLiteral("documents")), path(QStringLiteral("tmp")));
        // The same login id must be used here, in addUser and in mountUser.
        WPathUtils::instance().setLoginIdSource([] { return QStringLiteral("user-login-12345678"); });
        await(db.init(path(QStringLiteral("local.db")), dbTables()));
        // Set only after init has finished, so users of the instance find an open database.
        WDb::setInstance(&db);
        WUiClock::instance().setManual(true);
        WDayUtils::setClockForTesting([] { return testNowMs(); });
        Services::resetForTests();
        server.addUser({ { "login_id", "user-login-12345678" } });
        mountUser(QStringLiteral("user-login-12345678"));
    }

    void TearDown() override
    {
        Services::resetForTests();
        WDayUtils::setClockForTesting({});
        WUiClock::instance().setManual(false);
        // The database is a member of this fixture, so the global pointer must not outlive it.
        WDb::setInstance(nullptr);
        WPathUtils::instance().setLoginIdSource({});
        resttest::RestFixture::TearDown();
    }

    // What the disk store "notebook" holds, in stored order.
    static QList<NotebookModel> stored()
    {
        // Reads through a box of its own, so the result doesn't depend on the provider's lists.
        WDiskStore<NotebookModel> box(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& json) { return NotebookModel::fromJson(json); }, &NotebookProvider::getKey);
        const std::vector<NotebookModel> records = await(box.getAll());
        return QList<NotebookModel>(records.begin(), records.end());
    }

    // Lets the work started without waiting finish: every request the server got is answered.
    void settle(int requests)
    {
        // The number is a total over the server's log, not a count since the last call, and a
        // higher total also passes.
        ASSERT_TRUE(testsupport::waitUntil([&] { return int(server.requests().size()) >= requests; }));
        kittest::drainEvents();
    }

    WDb db;
    // Audio panes play through fakes: no media back end in tests.
    sourcestest::FakeAudioPlayers audioPlayers;
};

} // namespace notebookstest
