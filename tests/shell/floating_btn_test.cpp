/*
 * Follows the pinned features from their stored row through SettingsProvider to the floating
 * button, and the settings record through its own storage. Pins are a JSON array in the database's
 * cache table, while settings and the signed-in user are maps in the preferences file. A
 * successful toggle updates the list, stores it, notifies listeners and posts a tracking call, and
 * the button redraws itself from the same provider. The fixture installs its database, server
 * address and providers as process-wide state, so it has to be set up before a provider is used
 * and taken down again after each test.
 */
#include "data/catalog/app_message_keys.h"
#include "ui_kit/sheets_fixture.h"

#include "data/db/db_migrations.h"
#include "data/models/settings_model.h"
#include "data/db/db_tables.h"
#include "data/db/w_db_extension.h"
#include "kit/app_config.h"
#include "kit/db/w_db.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "shell/home/floating_btn.h"
#include "shell/startup/settings_provider.h"
#include "stand_in_server.h"
#include "support/snapshot.h"

#include <QBoxLayout>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using testsupport::await;

namespace {

// A mounted settings store over a fresh database, a signed-in user and the stand-in server that
// receives the tracking calls.
class PinnedFeaturesTest : public SheetsTest {
protected:
    // The order matters: the server must run before its address can go into the app identity, and
    // the preferences and database are opened before the providers that read them are built. The
    // navigator comes from the base fixture, so its SetUp runs first.
    void SetUp() override
    {
        SheetsTest::SetUp();
        ASSERT_TRUE(m_server.start());
        AppConfig::Identity identity;
        identity.apiBase = m_server.baseUrl();
        AppConfig::setIdentity(identity);
        CommonApis::resetForTests();
        WStorageUtils::resetForTests(m_dir.filePath("prefs.json"));
        await(WStorageUtils::init());
        await(m_db.init(m_dir.filePath("w.db"), dbTables(), onDbUpgrade()));
        WDb::setInstance(&m_db);
        WKeys::instance().resetForTests();
        WKeys::instance().navigatorKey.mount(navigator.get());
        users = new WUserProvider(&m_holders);
        WKeys::instance().mount(users);
        settings = new SettingsProvider(&m_holders);
        WKeys::instance().mount(settings);
    }

    // The global instance points at m_db, a member destroyed after this method, so it is unset
    // here to keep later code from reaching a dead database.
    void TearDown() override
    {
        WKeys::instance().resetForTests();
        WDb::setInstance(nullptr);
        CommonApis::resetForTests();
        AppConfig::setIdentity({});
        SheetsTest::TearDown();
    }

    // Writes the row's raw text, which may be malformed, and makes the provider read it again.
    // This goes past toggleFeaturePinned, so no tracking call is expected from it.
    void storePins(const QString& text)
    {
        await(WDbExtension::upsertCache(m_db, QStringLiteral("pinnedFeatures"), text));
        await(settings->loadPinnedFeatures());
    }
    // A missing row and a row without a value both come back as nullopt, which differs from a
    // stored "[]".
    std::optional<QString> storedPins()
    {
        const auto row = await(WDbExtension::getCache(m_db, QStringLiteral("pinnedFeatures")));
        return row ? row->value : std::nullopt;
    }
    // A user with linkUid set is what lets the button show a pinned "recorder"; without it that
    // pin stays hidden.
    void signIn(bool linkedRecorder)
    {
        WUser user;
        user.id = 7;
        user.loginId = QStringLiteral("abc");
        if (linkedRecorder)
            user.linkUid = 99;
        users->setUser(user);
    }

    // Declared before m_db and so destroyed after it: the directory is still there while the
    // database object goes away.
    QTemporaryDir m_dir;
    testserver::StandInServer m_server;
    WDb m_db;
    QObject m_holders;
    WUserProvider* users = nullptr;
    SettingsProvider* settings = nullptr;
};

} // namespace

TEST_F(PinnedFeaturesTest, TogglingKeepsAtMostTwoMostRecentFirstStoresAndTracks)
{
    storePins(R"(["a","b"])");
    ASSERT_EQ(settings->pinnedFeatures(), (QStringList { "a", "b" }));
    int notified = 0;
    QObject::connect(settings, &SettingsProvider::changed, [&] { ++notified; });

    struct Step {
        const char* toggle;
        QStringList pinned;
        const char* stored;
        const char* tracked; // none: nothing stored or tracked
    };
    // Starting from a,b: toggling a pinned id takes it out, a new one goes in front, and a third
    // is refused. So "c" turns b into c,b, "d" then changes nothing, and two removals lead to an
    // empty list that is stored as "[]".
    const std::vector<Step> steps {
        { "a", { "b" }, R"(["b"])", "b" },
        { "c", { "c", "b" }, R"(["c","b"])", "c,b" },
        { "d", { "c", "b" }, R"(["c","b"])", nullptr },
        { "b", { "c" }, R"(["c"])", "c" },
        { "c", {}, "[]", "" },
    };
    int tracks = 0;
    for (const Step& step : steps) {
        const int before = notified;
        await(settings->toggleFeaturePinned(step.toggle));
        EXPECT_EQ(settings->pinnedFeatures(), step.pinned) << step.toggle;
        EXPECT_EQ(storedPins(), QString(step.stored)) << step.toggle;
        // This tests the pointer, not the text: the last step reports an empty string and must
        // still go through the tracking checks below.
        if (!step.tracked) {
            EXPECT_EQ(notified, before) << step.toggle;
            const auto toast = WLoadingOverlay::instance().currentRequest();
            ASSERT_TRUE(toast && toast->kind == WOverlayRequest::Kind::toast);
            EXPECT_EQ(toast->text, wTr(Msg::sheetFeatureHint));
            // The comparison above would also hold if both sides fell back to the bare message
            // key; this one demands a translated text.
            EXPECT_NE(toast->text, "sheet.feature.hint");
            continue;
        }
        EXPECT_EQ(notified, before + 1) << step.toggle;
        ++tracks;
        // The call arrives some time after the toggle has finished. The count runs over all steps,
        // so reaching it shows that this step's call is in before last() reads the body.
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_server.count("/rest/track", "POST") == tracks; }))
            << step.toggle;
        const auto body = m_server.last("/rest/track", "POST").json;
        EXPECT_EQ(body["type"], step.tracked);
        EXPECT_EQ(body["page"], "feature");
        EXPECT_EQ(body["payload"]["ids"], step.tracked);
    }
}

TEST_F(PinnedFeaturesTest, UnreadableOrMissingRowsGiveNoPins)
{
    for (const char* text : { "", "not json", R"({"a":1})", R"(["a",2])", "null" }) {
        // Each round starts from a filled list, so an empty result must come from the text under
        // test and not from an earlier round. With ["a",2] one element that is no string voids the
        // whole list; "a" is not kept.
        storePins(R"(["x"])");
        storePins(text);
        EXPECT_TRUE(settings->pinnedFeatures().isEmpty()) << text;
    }
    // A fresh store reads its row after the first frame.
    storePins(R"(["pdf2"])");
    auto* later = new SettingsProvider(&m_holders);
    EXPECT_TRUE(later->pinnedFeatures().isEmpty());
    // Asks for a repaint, since the new provider starts empty and its read waits for a frame.
    navigator->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return later->pinnedFeatures() == QStringList { "pdf2" }; }));
}

TEST(FloatingBtnIds, PinnedIdsShownWithAdd)
{
    struct Case {
        QStringList pinned;
        bool linked;
        QStringList shown;
    };
    // The recorder is dropped for an unlinked user before the limit of two is applied:
    // recorder,pdf2,text2 still fills both places with pdf2 and text2. When no pin is left the
    // result is empty, without "add", and the button takes its static form.
    const std::vector<Case> cases {
        { {}, false, {} },
        { { "a", "b", "c" }, false, { "a", "b", "add" } },
        { { "recorder" }, false, {} },
        { { "recorder" }, true, { "recorder", "add" } },
        { { "recorder", "pdf2", "text2" }, false, { "pdf2", "text2", "add" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatingBtn::shownIds(c.pinned, c.linked), c.shown) << c.pinned.join(',').toStdString();
}

TEST_F(PinnedFeaturesTest, TheNewButtonFollowsThePinsAndReportsTheTappedId)
{
    QStringList taps;
    FloatingBtn button([&](const QString& id) { taps.append(id); });
    showOffscreen(&button);
    ASSERT_TRUE(button.isStatic());
    tap(button.item("add"));
    EXPECT_EQ(taps, QStringList { "add" });

    // An id the app does not know keeps its place and can be tapped. It counts towards the two, so
    // "text2" is left out.
    storePins(R"(["pdf2","unknown_kind","text2"])");
    EXPECT_EQ(button.ids(), (QStringList { "pdf2", "unknown_kind", "add" }));
    ASSERT_NE(button.item("unknown_kind"), nullptr);
    tap(button.item("unknown_kind"));
    tap(button.item("add"));
    EXPECT_EQ(taps, (QStringList { "add", "unknown_kind", "add" }));

    storePins(R"(["recorder"])");
    EXPECT_TRUE(button.isStatic());
    // The stored pins do not change here; the new user alone must make the button work out its ids
    // again.
    signIn(true);
    EXPECT_EQ(button.ids(), (QStringList { "recorder", "add" }));
}

TEST_F(PinnedFeaturesTest, ActionBarShowsAllFourEntries)
{
    QStringList actions;
    FloatingActionBtn bar([&](const QString& id) { actions.append(id); });
    showOffscreen(&bar);
    for (const char* id : { "close", "merge", "folder", "delete" }) {
        ASSERT_NE(bar.entry(id), nullptr) << id;
        tap(bar.entry(id));
    }
    EXPECT_EQ(actions, (QStringList { "close", "merge", "folder", "delete" }));
}

TEST_F(PinnedFeaturesTest, NewButtonSnapshotsInLightAndDark)
{
    for (const bool dark : { false, true }) {
        // Lives in the outer loop so that the dark theme holds for both the unpinned and the
        // pinned picture.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = darkMode();
        for (const bool pinned : { false, true }) {
            storePins(pinned ? R"(["audio2","youtube2","pdf2"])" : "[]");
            openNavigator(QSize(560, 180));
            auto* column = new QWidget(page);
            auto* layout = new QVBoxLayout(column);
            layout->setSpacing(24);
            auto* button = new FloatingBtn([](const QString&) { });
            layout->addWidget(button, 0, Qt::AlignHCenter);
            layout->addWidget(new FloatingActionBtn([](const QString&) { }), 0, Qt::AlignHCenter);
            column->resize(560, 180);
            column->show();
            QApplication::processEvents();
            EXPECT_EQ(button->isStatic(), !pinned);
            const QString name = QString("shell_new_button_%1%2").arg(pinned ? "pinned_" : "", dark ? "dark" : "light");
            EXPECT_FALSE(testsupport::writeSnapshot(navigator.get(), name).isNull());
        }
    }
}

TEST_F(PinnedFeaturesTest, StoredSettingsLoadOnlyForTheirUser)
{
    const nlohmann::ordered_json record = { { "id", 1 }, { "uid", 5 }, { "data", { { "tag_enabled", true } } } };
    struct Case {
        const char* name;
        std::optional<nlohmann::ordered_json> user;
        bool loaded;
    };
    // The record belongs to uid 5 and is refused only when a stored user has a different id. A
    // missing user, or one without an id, gives nothing to compare with, so the record loads.
    const std::vector<Case> cases {
        { "same user", nlohmann::ordered_json { { "id", 5 } }, true },
        { "other user", nlohmann::ordered_json { { "id", 6 } }, false },
        { "no stored user", std::nullopt, true },
        { "user without id", nlohmann::ordered_json { { "login_id", "x" } }, true },
    };
    for (const Case& c : cases) {
        await(WStorageUtils::putMap(QStringLiteral("settings"), record));
        if (c.user)
            await(WStorageUtils::putMap(QStringLiteral("user"), *c.user));
        else
            await(WStorageUtils::remove(QStringLiteral("user")));
        // The constructor itself reads the stored maps, so the provider is built after both have
        // been written.
        SettingsProvider restored(&m_holders);
        EXPECT_EQ(restored.settings().has_value(), c.loaded) << c.name;
        // Another user's record is left stored; the next set replaces it.
        EXPECT_TRUE(WStorageUtils::getMap(QStringLiteral("settings")).has_value()) << c.name;
    }
}

TEST_F(PinnedFeaturesTest, SettingsAreStoredQuietlyOrWithNoticeAndClearedWithNotice)
{
    // Stored before the listener is connected, so this load does not enter the count of notices.
    storePins(R"(["a"])");
    int notified = 0;
    QObject::connect(settings, &SettingsProvider::changed, [&] { ++notified; });
    EXPECT_TRUE(settings->tags().isEmpty());

    SettingsModel model = SettingsModel::fromJson({ { "uid", 7 }, { "data", { { "tags", { "work" } } } } });
    settings->assignSettings(model);
    // assignSettings returns before the write is done, so the test waits for the record to appear.
    ASSERT_TRUE(testsupport::waitUntil([] { return WStorageUtils::getMap(QStringLiteral("settings")).has_value(); }));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(SettingsModel::fromJson(*WStorageUtils::getMap(QStringLiteral("settings"))), model);

    model.data->tags = { "home" };
    settings->setSettings(model);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(settings->tags(), QStringList { "home" });
    // A record from the first write is already there, so its presence proves nothing; the content
    // has to match the new tags.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto stored = WStorageUtils::getMap(QStringLiteral("settings"));
        return stored && SettingsModel::fromJson(*stored) == model;
    }));

    settings->clear();
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(settings->settings().has_value());
    EXPECT_TRUE(settings->tags().isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([] { return !WStorageUtils::getMap(QStringLiteral("settings")).has_value(); }));
    // The pinned features survive a sign-out's clear.
    EXPECT_EQ(SettingsProvider::read().pinnedFeatures(), QStringList { "a" });
}
