/*
 * Sets up the world the phone-call tests run in and tears it down again. SetUp goes from the
 * server, interface and database through clocks and services to the signed-in user and, last, the
 * phone-call holder. TearDown takes the global hooks away while the fixture's own members are
 * still alive. Two clocks are at work: nowMs answers what time it is, while WUiClock moves timers
 * and stands still until it is advanced. The helpers start calls, make a verified number, read the
 * table, cache and toast, or run a task while the timers move.
 */
#pragma once

#include "../ui_kit/sheets_fixture.h"
#include "data/rest_fixture.h"

#include "data/db/db_tables.h"
#include "data/db/w_db_extension.h"
#include "data/net/external/phone_call_apis.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_json.h"
#include "kit/w_path_utils.h"
#include "notebooks/notebooks_install.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/recording_services_impl.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "shell/services/source_services.h"
#include "shell/startup/root_holders.h"
#include "sources/sources_install.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace phonetest {

using Json = nlohmann::ordered_json;
using testserver::Scripted;
using testsupport::await;

inline const QString kLogin = QStringLiteral("user-login-12345678");
constexpr qint64 kUserId = 7;
constexpr qint64 kStartMs = 1767258000000; // 2026-01-01 09:00 UTC

// Receives the "tel" addresses the app opens.
class TelCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // setUrlHandler calls this slot by its name, so it must stay a slot named open in a class with
    // Q_OBJECT.
    void open(const QUrl& url) { opened.append(url); }
};

// The stand-in server with a signed-in user (id 7), the notebook and source stores of a root, the
// phone-call holder, an open local database, the kit's manual clock and a settable "now", English
// texts and themes over a navigator, and a desktop that names no "tel" handler.
class PhoneFixture : public resttest::RestFixture {
protected:
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        ui.SetUp();
        ASSERT_TRUE(xdg.isValid());
        // Replaces the machine's own desktop settings at once, so a dialer installed there can't
        // change the tests.
        setTelHandler(false);
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), &tel, "open");
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("documents"))) && QDir().mkpath(path(QStringLiteral("tmp"))));
        WPathUtils::instance().setDirectoriesForTesting(path(QStringLiteral("documents")), path(QStringLiteral("tmp")));
        WPathUtils::instance().setLoginIdSource([] { return kLogin; });
        await(db.init(path(QStringLiteral("local.db")), dbTables()));
        WDb::setInstance(&db);
        WUiClock::instance().setManual(true);
        nowMs = kStartMs;
        // The lambda holds this, so TearDown must replace it before the fixture goes.
        WDayUtils::setClockForTesting([this] { return nowMs; });
        contacts = std::make_shared<WFakeContactPicker>();
        // A page opened now has no contacts link; tests that need one set this to true before
        // opening the page.
        contacts->available = false;
        WPlatformServices::setContactPicker(contacts);
        // Services and holders are process-wide, so what an earlier test left is cleared before
        // the stores are installed.
        Services::resetForTests();
        RootHolders::instance().clear();
        sources::install();
        notebooks::install();
        Services::set<RecordingServices>(std::make_shared<RecordingServicesImpl>());
        // Login id and id must match what signIn stores, so that server and app mean the same
        // user.
        server.addUser({ { "login_id", kLogin.toStdString() }, { "id", kUserId } });
        signIn();
        RootHolders::instance().mount(ui.navigator.get());
        provider = new PhoneCallProvider(ui.navigator.get());
        WKeys::instance().mount(provider);
    }

    void TearDown() override
    {
        WLoadingUtils::dismiss();
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
        Services::resetForTests();
        RootHolders::instance().clear();
        // Unregisters the holders before the interface and m_users go, so no dead pointer stays
        // registered.
        WKeys::instance().resetForTests();
        ui.TearDown();
        m_users.reset();
        WPlatformServices::setContactPicker(nullptr);
        WDayUtils::setClockForTesting({});
        WUiClock::instance().setManual(false);
        WDb::setInstance(nullptr);
        WPathUtils::instance().setLoginIdSource({});
        for (const char* name :
            { "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP" })
            qunsetenv(name);
        resttest::RestFixture::TearDown();
    }

    void signIn()
    {
        storeLoginId(kLogin);
        // Stored before the holder is made, so the user is already there when the holder starts.
        await(WStorageUtils::putMap(
            QStringLiteral("user"), Json { { "login_id", kLogin.toStdString() }, { "id", kUserId } }));
        m_users = std::make_unique<WUserProvider>();
        WKeys::instance().mount(m_users.get());
    }

    // Whether the desktop names a "tel" handler: a mimeapps.list of the test's own says so.
    void setTelHandler(bool named)
    {
        const QString config = xdg.filePath(QStringLiteral("config"));
        const QString data = xdg.filePath(QStringLiteral("data"));
        // Both folders are emptied first, so a call with false also undoes an earlier one with
        // true.
        QDir(config).removeRecursively();
        QDir(data).removeRecursively();
        QDir().mkpath(config);
        QDir().mkpath(data + QStringLiteral("/applications"));
        if (named) {
            // Two files are needed: the list names an entry, and the entry must exist under
            // applications. Its command is true, which does nothing and succeeds.
            writeText(config + QStringLiteral("/mimeapps.list"),
                "[Default Applications]\nx-scheme-handler/tel=stand-in-dialer.desktop\n");
            writeText(data + QStringLiteral("/applications/stand-in-dialer.desktop"),
                "[Desktop Entry]\nType=Application\nName=Dialer\nExec=true %u\nMimeType=x-scheme-handler/tel;\n");
        }
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_CONFIG_DIRS", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_DATA_DIRS", data.toUtf8());
        // An empty desktop name keeps desktop-specific mimeapps lists out of the lookup.
        qputenv("XDG_CURRENT_DESKTOP", "");
    }

    static void writeText(const QString& file, const QByteArray& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    // A call started on the stand-in and stored, as the phone-call page does.
    CallModel startCall(const QString& to = QStringLiteral("4155550199"))
    {
        Json body = { { "from", "4155550100" }, { "to", to.toStdString() } };
        const CallModel made = await(PhoneCallApis::instance().makeACall(body));
        // makeACall yields the server's answer; addCall stores it and returns the model that
        // carries the local id.
        return await(provider->addCall(made));
    }

    // The verified number, as the verification sheet stores it.
    PhoneCallModel verifiedNumber(std::optional<qint64> flag = 1)
    {
        // The record is put on the server too, so a later PUT or DELETE finds it. An unset flag
        // goes in as null and withoutNulls drops it again, leaving the model's flag empty.
        const Json record = server.addRecord(QStringLiteral("zub_call_verification"),
            Json { { "uid", kUserId }, { "phone", "4155550100" }, { "flag", flag ? Json(*flag) : Json() } });
        return PhoneCallModel::fromJson(WJson::withoutNulls(record));
    }

    QList<CallModel> rows() { return await(db.getAll(dbCallTable())); }
    std::optional<QString> cached(qint64 uid = kUserId)
    {
        const std::optional<WCacheModel> row
            = await(WDbExtension::getCache(db, QStringLiteral("phone_call_") + QString::number(uid)));
        // Empty both when there is no row and when the row has no value.
        return row ? row->value : std::nullopt;
    }

    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        if (!shown || shown->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return shown->text;
    }

    // Runs a task to its end while the manual clock moves on.
    template <class T> T drive(QCoro::Task<T>&& task)
    {
        // A plain await would hang on a task that waits for the kit's clock, since that clock
        // stands still. Here each poll moves it by 10 ms until the task is done, and an exception
        // from the task is thrown on to the test.
        auto outcome = testsupport::watch(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            if (!outcome->done)
                WUiClock::instance().advance(10);
            return outcome->done;
        }));
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        if constexpr (!std::is_void_v<T>)
            return *outcome->value;
    }

    SheetsHelper ui;
    WDb db;
    QTemporaryDir xdg;
    TelCatcher tel;
    qint64 nowMs = kStartMs;
    std::shared_ptr<WFakeContactPicker> contacts;
    PhoneCallProvider* provider = nullptr;
};

} // namespace phonetest
