/*
 * Builds the surroundings an update check needs on top of the page and navigator of SheetsTest: a
 * local server, an emptied preferences file, a deployment file with the build number and a fake
 * URL launcher. SetUp puts the environment in place before the app's classes read it, and TearDown
 * clears that process-wide state again. Tests shape the answer with feed(), and read the outcome
 * back through dialog(), checks() and tracked().
 */
#pragma once

#include "ui_kit/sheets_fixture.h"

#include "kit/app_config.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_alert_views.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_package_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/update/mac_update_utils.h"
#include "stand_in_server.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

// The update check against the stand-in server: this build is 120 of version 3.4.0, private
// preferences, the URL launcher faked, sheets over a page in a navigator.
class UpdateCheckTest : public SheetsTest {
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        SheetsTest::SetUp();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(deploymentDir.isValid());
        // Possible only after the server has started, since its address is taken from the running
        // server.
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        QCoreApplication::setApplicationVersion(QStringLiteral("3.4.0"));
        setBuild("120");
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("update");
        // A skipped build left by an earlier run would silence updates that a test expects to see.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        CommonApis::resetForTests();
        MacUpdateUtils::resetForTests();
    }

    void TearDown() override
    {
        // The update and platform state is cleared while the widgets of SheetsTest still exist;
        // the base class is torn down last.
        MacUpdateUtils::resetForTests();
        WPlatformServices::reset();
        WStorageUtils::resetForTests();
        WPackageUtils::resetForTests();
        QCoreApplication::setApplicationVersion(QString());
        qunsetenv("OSTREL_API_BASE");
        qunsetenv("OSTREL_DEPLOYMENT");
        SheetsTest::TearDown();
    }

    // The deployment's build number (and bundle id), read as the app reads it at start.
    void setBuild(const QString& build)
    {
        const QString path = QDir(deploymentDir.path()).filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(
            Json { { "build_number", build.toStdString() }, { "bundle_id", "app.ostrel.test" } }.dump()));
        // Closing flushes the text to disk, which must happen before load() reads the file.
        file.close();
        qputenv("OSTREL_DEPLOYMENT", path.toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        WPackageUtils::resetForTests();
        testsupport::await(WPackageUtils::init());
    }

    // An answer that offers an optional update by default. Callers pass 0 when they replace
    // latest_build afterwards, and 121 to be one above this build's 120.
    static Json feed(qint64 build, bool force = false, const char* url = "https://example.org/Ostrel-4.0.dmg")
    {
        return Json { { "has_update", true }, { "latest_version", "4.0.0" }, { "latest_build", build },
            { "force_update", force }, { "download_url", url }, { "release_notes", "Faster sync." } };
    }

    // Null when no alert is on top, which the tests use as the sign that none is shown.
    WMacAlertView* dialog() const { return top<WMacAlertView>(); }
    QStringList buttonLabels() const
    {
        QStringList labels;
        if (WMacAlertView* view = dialog()) {
            for (QAbstractButton* button : view->buttons())
                labels.append(button->text());
        }
        return labels;
    }
    int checks() const { return server.count(QStringLiteral("/rest/zub_mac_update"), QStringLiteral("GET")); }
    QList<Json> tracked() const
    {
        QList<Json> bodies;
        for (const testserver::LoggedRequest& request : server.requests(QStringLiteral("/rest/track"), "POST")) {
            Json body = Json::object();
            // Cuts each report to these keys, skipping absent ones, so other fields cannot upset a
            // comparison. Ordered JSON compares key order too, so expected values must list page,
            // type and latest_build in this order.
            for (const char* key : { "page", "type", "latest_build" }) {
                if (request.json.contains(key))
                    body[key] = request.json[key];
            }
            bodies.append(body);
        }
        return bodies;
    }

    testserver::StandInServer server;
    QTemporaryDir deploymentDir;
    std::shared_ptr<WFakeUrlLauncher> launcher;
};
