/*
 * Runs the provider of the signed-in user, the user API calls and their JSON records against a
 * scripted server. Tests first put a login id, a device or an account in place, then await a
 * provider call and compare the logged request, the provider's state and the stored preferences. A
 * provider reads the stored user when it is constructed, so storage has to be filled, and
 * initialised after a restart, before one is made. Stored values are read back after the event
 * loop has been drained. The day clock is shared by the whole process and is put back after each
 * test.
 */
#include "kit/kit_message_keys.h"
#include "kit/user/user_apis.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"

#include "request_fixture.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QSignalSpy>

using kittest::exceptionOf;
using kittest::Json;
using testserver::Scripted;

namespace {

// Adds storage and clock helpers to the server fixture, which supplies `server`, `initDevice()`,
// `storeLoginId()` and `restart()`.
class CurrentUser : public kittest::ServerFixture {
protected:
    void TearDown() override
    {
        // The clock override is static and would outlive the test. Clearing it here also covers a
        // test that ends early on a failed ASSERT.
        WDayUtils::setClockForTesting({});
        kittest::ServerFixture::TearDown();
    }

    // Returns nullopt for a key that isn't stored, so a removed preference can be told from one
    // holding an empty text.
    static std::optional<QString> pref(const char* key) { return WStorageUtils::getString(QString::fromLatin1(key)); }

    // A provider holding `user` (set directly, as after a create).
    static std::unique_ptr<WUserProvider> holding(const Json& user)
    {
        // Handed out by pointer because the provider is a QObject, which can be neither copied nor
        // moved.
        auto provider = std::make_unique<WUserProvider>();
        provider->setUser(WUser::fromJson(user));
        return provider;
    }
};

} // namespace

TEST_F(CurrentUser, UserRecordReadsAndWritesTheServerForm)
{
    // `id` arrives as the text "42" but is kept and written back as the number 42. It is the one
    // field whose expected output differs from the input.
    const Json json { { "id", "42" }, { "link_uid", 7 }, { "status", 2 }, { "login_id", "Zub.ABC" },
        { "device_code", "ABC" }, { "app", "zub" }, { "lang", "en-US" }, { "platform", "mac" }, { "extra", 1.5 },
        { "extra2", 0 }, { "region", "US" }, { "email", "a@b.c" }, { "role", "r" }, { "nickname", "n" },
        { "updated_time", "2025-01-02T03:04:05.006Z" }, { "created_time", "2025-01-01T00:00:00.000Z" },
        { "channel", "google" }, { "is_new", true } };
    const WUser user = WUser::fromJson(json);
    EXPECT_EQ(user.id, 42);
    EXPECT_EQ(user.linkUid, 7);
    EXPECT_TRUE(user.status->isWhole());
    EXPECT_FALSE(user.extra->isWhole());
    Json expected = json;
    expected["id"] = 42;
    // Comparing dumped text also checks how numbers are written: 2 must not come back as 2.0, and
    // 1.5 must keep its fraction.
    EXPECT_EQ(user.toJson().dump(), expected.dump());

    // An unusable `id` is dropped without an error, whether it is a fraction, a text that isn't a
    // number, a bool or an array. The fields below are strict instead: a value of the wrong type
    // throws.
    for (const Json& id : { Json(4.5), Json("x1"), Json(true), Json::array() })
        EXPECT_EQ(WUser::fromJson(Json { { "id", id } }).id, std::nullopt) << id.dump();
    EXPECT_THROW(WUser::fromJson(Json { { "login_id", 5 } }), WJsonDecodeError);
    EXPECT_THROW(WUser::fromJson(Json { { "status", "2" } }), WJsonDecodeError);
    EXPECT_THROW(WUser::fromJson(Json { { "is_new", 1 } }), WJsonDecodeError);

    // `is_success` counts only as a real `true`, so the number 1 reads as false and is written
    // back as false. A `user` that isn't an object still throws.
    const MigrationResult partly = MigrationResult::fromJson(Json { { "user", { { "id", 1 } } }, { "is_success", 1 } });
    EXPECT_FALSE(partly.isSuccess);
    EXPECT_EQ(partly.toJson()["is_success"], false);
    EXPECT_THROW(MigrationResult::fromJson(Json { { "user", "x" }, { "is_success", true } }), WJsonDecodeError);
}

TEST_F(CurrentUser, CreateGeneratesTheGuestLoginIdAndStoresItInLowerCase)
{
    // With a device but no stored login id, create() has to build the guest id itself.
    initDevice();
    WUserProvider provider;
    QSignalSpy changed(&provider, &WUserProvider::changed);
    EXPECT_TRUE(provider.isUnset());
    EXPECT_TRUE(provider.shouldInit());

    const std::optional<WUser> user = testsupport::await(provider.create());
    ASSERT_TRUE(user);
    const auto logged = server.last(QStringLiteral("/rest/user"), QStringLiteral("POST"));
    // Only the first three keys are compared, because further fields follow them in the body.
    EXPECT_EQ(bodyKeys(logged).mid(0, 3), (QStringList { "login_id", "device_code", "platform" }));
    // The guest id is "zub." plus the device code in lower case, while `device_code` itself is
    // sent with its case unchanged.
    EXPECT_EQ(logged.json["login_id"], "zub.mac-guid-7");
    EXPECT_EQ(logged.json["device_code"], "MAC-GUID-7");
    EXPECT_EQ(logged.json["platform"], "mac");
    EXPECT_EQ(provider.stat(), WStat::success);
    EXPECT_FALSE(provider.shouldInit());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(provider.isSkipLoginUser());
    EXPECT_TRUE(provider.isSkipLogin());
    // Lets a write that was still queued when create() returned finish before the preference is
    // read.
    kittest::drainEvents();
    EXPECT_EQ(pref("login_id"), "zub.mac-guid-7");
}

TEST_F(CurrentUser, ConcurrentCreateSendsOnce)
{
    initDevice();
    // The 50 ms delay keeps the first request unanswered while the second create() is made.
    server.script(QStringLiteral("/rest/user"), Scripted::delay(50));
    WUserProvider provider;
    auto first = provider.create();
    // The state is already loading before the event loop runs, since create() gets that far on the
    // call itself. That is what lets the second call see the first one.
    EXPECT_EQ(provider.stat(), WStat::loading);
    // A call made during loading gives nullopt without an error and without a request. The first
    // call still delivers the user.
    EXPECT_EQ(testsupport::await(provider.create()), std::nullopt);
    EXPECT_TRUE(testsupport::await(std::move(first)).has_value());
    EXPECT_EQ(server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")), 1);
}

TEST_F(CurrentUser, AnUpperCaseLoginIdIsNotRestoredUntilTheNextCreate)
{
    storeLoginId(QStringLiteral("Mixed.Case"));
    // The account exists on the server in mixed case, so the reply carries "Mixed.Case" whatever
    // form is stored locally.
    server.addUser({ { "login_id", "Mixed.Case" }, { "nickname", "m" } });
    {
        WUserProvider provider;
        // The second argument adds fields to the request body, here the nickname "m2".
        const auto user = testsupport::await(provider.create(nullptr, Json { { "nickname", "m2" } }));
        EXPECT_EQ(user->loginId, "Mixed.Case");
        EXPECT_EQ(server.last(QStringLiteral("/rest/user")).json["nickname"], "m2");
        kittest::drainEvents();
    }
    // The two stored copies now differ: the `login_id` preference is in lower case, while the
    // `user` map keeps the server's spelling.
    EXPECT_EQ(pref("login_id"), "mixed.case");
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("user")).value()["login_id"], "Mixed.Case");

    restart();
    // Storage has to be loaded again after the restart, before a provider is constructed and reads
    // it.
    testsupport::await(WStorageUtils::init());
    // The stored record is restored only if its login id equals the preference. "Mixed.Case" is
    // not "mixed.case", so the provider starts without a user.
    EXPECT_EQ(WUserProvider().user(), std::nullopt);

    testsupport::await(WStorageUtils::putMap(QStringLiteral("user"), Json { { "login_id", "mixed.case" } }));
    EXPECT_EQ(WUserProvider().user()->loginId, "mixed.case");
}

TEST_F(CurrentUser, CreateWithoutLoginIdOrDeviceFailsWithoutSending)
{
    // Neither a login id nor a device has been set up, so there is nothing to build an id from.
    // The call fails before a request is made, and shouldInit() stays true so that a later attempt
    // can still run.
    WUserProvider provider;
    const WException error = exceptionOf(provider.create());
    EXPECT_EQ(error.type, "error");
    EXPECT_EQ(provider.stat(), WStat::error);
    EXPECT_TRUE(provider.shouldInit());
    EXPECT_EQ(server.count(QStringLiteral("/rest/user")), 0);
}

TEST_F(CurrentUser, AFailedCreatePassesTheFailureOnAndLeavesError)
{
    storeLoginId(QStringLiteral("someone"));
    // `times(1)` limits the failure to one request, so the retry below gets the normal answer.
    server.script(QStringLiteral("/rest/user"), Scripted::apiError(-3, QStringLiteral("Account locked")).times(1));
    WUserProvider provider;
    const WException error = exceptionOf(provider.getProfile());
    // The API's numeric code becomes the exception's type as text, and the server's message is
    // passed on unchanged.
    EXPECT_EQ(error.type, "-3");
    EXPECT_EQ(error.message, "Account locked");
    EXPECT_TRUE(provider.isError());
    EXPECT_EQ(provider.user(), std::nullopt);

    // The error state doesn't block another attempt: the same provider recovers with the next
    // call.
    EXPECT_TRUE(testsupport::await(provider.getProfile()).has_value());
    EXPECT_EQ(provider.stat(), WStat::success);
}

TEST_F(CurrentUser, UpdatesGoToTheStoredLoginIdAndChangeTheUserSilently)
{
    // The stand-in splits decoded paths at "/", so only the "?" is tried against it here.
    storeLoginId(QStringLiteral("a?b c"));
    server.addUser({ { "login_id", "a?b c" } });
    WUserProvider provider;
    // The user has to be loaded first, because an update without a user sends nothing, as the end
    // of this test shows.
    testsupport::await(provider.getProfile());
    // Attached after the profile has loaded, so that the signal from loading isn't counted against
    // the updates.
    QSignalSpy changed(&provider, &WUserProvider::changed);

    testsupport::await(provider.updateStatus(2));
    const auto logged = server.last(QStringLiteral("/rest/user/a?b c"), QStringLiteral("PUT"));
    // The login id is percent-encoded as one path segment. An unescaped "?" would start the query
    // and cut the path off at "a".
    EXPECT_EQ(logged.rawPath, "/rest/user/a%3Fb%20c");
    EXPECT_EQ(UserApis::userPath(QStringLiteral("a/b")), "/user/a%2Fb");
    // The caller's own field comes first, then the common fields, with the login id last.
    EXPECT_EQ(bodyKeys(logged), (QStringList { "status", "version", "app", "_v", "_l", "login_id" }));
    EXPECT_EQ(logged.json["status"], 2);
    EXPECT_EQ(logged.json["version"], "2");
    EXPECT_EQ(provider.user()->status, WNum(2));
    EXPECT_TRUE(provider.hasSetup());

    // The script names "/rest/user" but catches the PUT to "/rest/user/a?b c", so its path works
    // as a prefix.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/user"), Scripted::http(500).times(1));
    EXPECT_EQ(exceptionOf(provider.updateLang(QStringLiteral("ja"))).type, "error");
    // The local record changes only after the server has accepted the update, so a failed one
    // leaves the old language in place.
    EXPECT_NE(provider.user()->lang, "ja");
    testsupport::await(provider.updateLang(QStringLiteral("ja")));
    EXPECT_EQ(provider.user()->lang, "ja");
    EXPECT_EQ(changed.count(), 0);

    // Without a user nothing is sent.
    WUserProvider empty;
    empty.setUser(WUser {});
    testsupport::await(empty.logout());
    // Emptying the log makes the count below cover the update alone.
    server.clearLog();
    testsupport::await(empty.updateStatus(3));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(CurrentUser, LogoutForgetsTheUserButKeepsTheState)
{
    storeLoginId(QStringLiteral("someone"));
    WUserProvider provider;
    testsupport::await(provider.getProfile());
    // Finishes the work left over from loading, so that the one signal counted below belongs to
    // logout().
    kittest::drainEvents();
    QSignalSpy changed(&provider, &WUserProvider::changed);
    testsupport::await(provider.logout());
    EXPECT_EQ(provider.user(), std::nullopt);
    // The state stays at success although the user is gone, so the state alone doesn't tell
    // whether there is a user.
    EXPECT_EQ(provider.stat(), WStat::success);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pref("login_id"), std::nullopt);
    EXPECT_EQ(pref("user"), std::nullopt);

    testsupport::await(UserApis::remove());
    // remove() takes no login id from its caller and sends the DELETE even after logout has
    // cleared the stored one.
    EXPECT_EQ(server.last(QStringLiteral("/rest/user/"), QStringLiteral("DELETE")).method, "DELETE");
}

TEST_F(CurrentUser, MigrationAndAccountCheck)
{
    initDevice();
    storeLoginId(QStringLiteral("zub.mac-guid-7"));
    // The only account with this device code is the one whose login id is stored, so the check
    // below finds no other.
    server.addUser({ { "login_id", "zub.mac-guid-7" }, { "device_code", "MAC-GUID-7" } });
    WUserProvider provider;

    EXPECT_FALSE(testsupport::await(UserApis::checkAnotherAccountExists()));
    const auto check = server.last(QStringLiteral("/rest/migration"), QStringLiteral("GET"));
    EXPECT_EQ(queryKeys(check), (QStringList { "app", "login_id", "device_code", "_v", "_l" }));
    EXPECT_EQ(check.queryValue("login_id"), "zub.mac-guid-7");

    // The token's subject "person" is the part after "zub." in the new login id.
    const std::string token = testserver::StandInOAuth::idToken({ { "sub", "person" } }).toStdString();
    const MigrationResult moved = testsupport::await(provider.migration(Json { { "login_id", "zub.mac-guid-7" },
        { "new_login_id", "zub.person" }, { "platform", "web" }, { "id_token", token } }));
    EXPECT_TRUE(moved.isSuccess);
    EXPECT_EQ(provider.user()->loginId, "zub.person");
    const auto logged = server.last(QStringLiteral("/rest/migration"), QStringLiteral("POST"));
    // The device code wasn't among the caller's fields, so the provider added it. The platform the
    // caller did give, "web", is sent as given.
    EXPECT_EQ(logged.json["device_code"], "MAC-GUID-7");
    EXPECT_EQ(logged.json["platform"], "web");

    // A refused migration leaves the current user.
    const MigrationResult refused = testsupport::await(provider.migration(
        Json { { "login_id", "zub.person" }, { "new_login_id", "zub.person" }, { "id_token", token } }));
    // A refusal comes back as a result with `isSuccess` false, not as an exception, so callers
    // have to look at the flag.
    EXPECT_FALSE(refused.isSuccess);
    EXPECT_EQ(provider.user()->loginId, "zub.person");

    // Another login id made with this device now exists.
    kittest::drainEvents();
    storeLoginId(QStringLiteral("zub.other"));
    server.addUser({ { "login_id", "zub.other" } });
    // The check now asks on behalf of "zub.other", while the migration sent "zub.person" together
    // with this device's code.
    EXPECT_TRUE(testsupport::await(UserApis::checkAnotherAccountExists()));
}

TEST_F(CurrentUser, Getters)
{
    WUserProvider none;
    EXPECT_FALSE(none.hasSetup());
    // Without a user the channel falls back to "apple", but the display text below stays empty.
    EXPECT_EQ(none.loginChannel(), "apple");
    EXPECT_FALSE(none.isSkipLogin());
    EXPECT_FALSE(none.isSkipLoginUser());
    EXPECT_EQ(none.email(), std::nullopt);
    EXPECT_EQ(none.displayId(), "");
    // The display names only the provider the record has: none without a user or a channel.
    EXPECT_EQ(none.displayLoginChannel(), QString());

    struct Channel {
        std::optional<QString> channel;
        QLatin1StringView key;
    };
    // "phone" has no text of its own here and shows the guest text, just as "skip" does.
    for (const Channel& c : { Channel { "google", Msg::commonPlatformGoogle },
             Channel { "email", Msg::commonPlatformEmail }, Channel { "skip", Msg::commonPlatformGuestAccount },
             Channel { "phone", Msg::commonPlatformGuestAccount } }) {
        WUser user;
        user.channel = c.channel;
        none.setUser(user);
        EXPECT_EQ(none.displayLoginChannel(), wTr(c.key)) << c.channel->toStdString();
    }
    // A record without a channel: an address account shows no provider, a device guest a guest.
    EXPECT_EQ(holding({ { "login_id", "newuser@example.com" } })->displayLoginChannel(), QString());
    // A guest is recognised by a login id equal to "zub." plus the record's device code, the form
    // create() generates.
    EXPECT_EQ(holding({ { "login_id", "zub.dev1" }, { "device_code", "DEV1" } })->displayLoginChannel(),
        wTr(Msg::commonPlatformGuestAccount));

    // Only the last 9 characters are shown: the 20 letters a to t shorten to "lmnopqrst". Shorter
    // ids stay whole.
    EXPECT_EQ(holding({ { "login_id", "abcdefghijklmnopqrst" } })->displayId(), "lmnopqrst");
    EXPECT_EQ(holding({ { "login_id", "abcde" } })->displayId(), "abcde");
    EXPECT_TRUE(holding({ { "status", 2.0 } })->hasSetup());
    EXPECT_FALSE(holding({ { "status", 1 } })->hasSetup());
    // The "zub." form isn't enough. Without a device code to compare with, the user doesn't count
    // as a guest.
    EXPECT_FALSE(holding({ { "login_id", "zub.dev1" } })->isSkipLoginUser());
    // The comparison ignores case on both sides.
    EXPECT_TRUE(holding({ { "login_id", "ZUB.DEV1" }, { "device_code", "dev1" } })->isSkipLoginUser());
    EXPECT_EQ(holding({ { "email", "a@b.c" } })->email(), "a@b.c");
}

TEST_F(CurrentUser, StorageIdLengthDependsOnTheCreationDate)
{
    struct Case {
        Json user;
        QString expected;
    };
    // The limit is local midnight, matching `created_time` values without a zone, which are read
    // as local time.
    const qint64 local0920 = QDateTime(QDate(2025, 9, 20), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // Characters such as ".", "-" and "é" each become "_", then the end of the id is kept: 10
    // characters if the account was created after the limit, otherwise 8. Midnight itself still
    // gives "cd_ef_gh", and one millisecond later gives "b_cd_ef_gh". An id shorter than that is
    // kept whole, as "__x" shows.
    const std::vector<Case> cases {
        { { { "login_id", "zub.ab-cd-ef-gh" }, { "created_time", "2025-09-21T10:00:00" } }, "b_cd_ef_gh" },
        { { { "login_id", "zub.ab-cd-ef-gh" }, { "created_time", "2024-05-01T10:00:00" } }, "cd_ef_gh" },
        { { { "login_id", "zub.ab-cd-ef-gh" }, { "created_time", "2025-09-20T00:00:00" } }, "cd_ef_gh" },
        { { { "login_id", "zub.ab-cd-ef-gh" }, { "created_time", "2025-09-20T00:00:00.001" } }, "b_cd_ef_gh" },
        { { { "login_id", "é.x" }, { "created_time", "2024-05-01" } }, "__x" },
        // Without a date, the current time (after the date here) decides.
        { { { "login_id", "zub.ab-cd-ef-gh" }, { "created_time", "not a date" } }, "b_cd_ef_gh" },
    };
    // Captured by value, because the clock stays installed until TearDown(), after this function's
    // locals are gone.
    WDayUtils::setClockForTesting([=] { return local0920 + 86400000; });
    for (const Case& c : cases)
        EXPECT_EQ(holding(c.user)->storageId(), c.expected) << c.user.dump();

    WDayUtils::setClockForTesting([=] { return local0920 - 1; });
    EXPECT_EQ(holding({ { "login_id", "zub.ab-cd-ef-gh" } })->storageId(), "cd_ef_gh");
    EXPECT_EQ(WUserProvider().createTs(), local0920 - 1);
    // The "Z" makes this a UTC time, so the expected number is the same in any time zone.
    EXPECT_EQ(holding({ { "created_time", "2024-01-01T00:00:00Z" } })->createTs(), 1704067200000);
}

TEST_F(CurrentUser, AProfileArrivingAfterLogoutDoesNotSignTheUserBackIn)
{
    storeLoginId(QStringLiteral("someone"));
    // The server keeps the answer back until releaseHeld(), which fixes the order: request,
    // logout, answer.
    server.script(QStringLiteral("/rest/user"), Scripted::hold());
    WUserProvider provider;
    auto refresh = testsupport::watch(provider.getProfile());
    // Waiting until the request is held makes sure that logout() happens while it is under way,
    // not before it was sent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    testsupport::await(provider.logout());
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return refresh->done; }));
    kittest::drainEvents();
    // The late answer is dropped both in memory and in storage. Writing only the preferences would
    // sign the user in again at the next start.
    EXPECT_EQ(provider.user(), std::nullopt);
    EXPECT_EQ(pref("login_id"), std::nullopt);
    EXPECT_EQ(pref("user"), std::nullopt);
    // A later refresh is not refused as if one were still running.
    server.clearScripts();
    // logout() removed the login id, so it has to be stored again for the new request to have one.
    storeLoginId(QStringLiteral("someone"));
    EXPECT_TRUE(testsupport::await(provider.getProfile()).has_value());
}
