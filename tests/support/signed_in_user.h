#pragma once

// Header-only: the suites that use it link the stand-in server and the kit already.

#include "kit/app_config.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_deployment_settings.h"
#include "stand_in_server.h"
#include "support/wait.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace testsupport {

// A signed-in user on a fresh machine, the app pointed at `server`: an empty prefs file in `folder` under the app's config
// location, no stored records, and `user` (it needs "login_id") known to the server and stored
// as the one signed in, with the server's configuration; the first run's sample notebook made.
inline void prepareSignedInUser(testserver::StandInServer& server, const QString& folder, const testserver::Json& user)
{
    qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
    AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
    const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(folder);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
    await(WStorageUtils::init());
    await(WBoxStore::instance().deleteAllFromDisk());
    server.addUser(user);
    await(WStorageUtils::putString(
        QStringLiteral("login_id"), QString::fromStdString(user.at("login_id").get<std::string>())));
    await(WStorageUtils::putMap(QStringLiteral("user"), user));
    await(WStorageUtils::putMap(QStringLiteral("config"), server.store().config));
    // This device made its sample notebook already: the library holds only what a test puts in.
    await(WStorageUtils::putBool(QStringLiteral("has_setup"), true));
}

} // namespace testsupport
