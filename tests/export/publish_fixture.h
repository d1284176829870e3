#pragma once

#include "data/rest_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "data/db/db_tables.h"
#include "export/export_install.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/db/w_db.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/services/services.h"
#include "support/navigator_taps.h"
#include "support/task_outcome.h"
#include "support/themed_background.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>

#include <memory>

namespace publishtest {

using Json = nlohmann::ordered_json;
using resttest::exceptionOf;
using testserver::LoggedRequest;
using testserver::Scripted;
using testsupport::await;

// A theme mode store without memory: loading finds nothing and saving is dropped, so no mode
// carries over from one test to the next.
class PublishModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// The stand-in server with a signed-in user (id kUserId), the local database, English texts, the
// theme, the kit's manual clock, a navigator on a host page, the profile holder above it and a
// link opener that records what it opens.
class PublishFixture : public resttest::RestFixture {
protected:
    static constexpr qint64 kUserId = 7;
    static constexpr const char* kLoginId = "user-login-12345678";

    // Order matters. The base comes first because the server, paths and storage come from it, and
    // the database must be initialised before WDb hands it out. signIn runs before openNavigator
    // because it calls mountNavigator, and this fixture's own navigator has to be the later mount
    // on navigatorKey.
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        await(db.init(path(QStringLiteral("local.db")), dbTables()));
        WDb::setInstance(&db);
        WUiClock::instance().setManual(true);
        Services::resetForTests();
        AppTheme::instance().init(false);
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        exporting::install();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        server.addUser({ { "login_id", kLoginId }, { "id", kUserId } });
        signIn(kUserId);
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        WShareUtils::instance().resetForTesting();
        openNavigator();
        provider = std::make_unique<PublishProfileProvider>();
        WKeys::instance().mount(provider.get());
        WLoadingUtils::dismiss();
    }

    // Takes down the widgets and the holder first, while the database and services they may use
    // are still in place.
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        navigator.reset();
        provider.reset();
        // Several rounds, since handling one queued event may post another; they run before the
        // singletons below are reset.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WPlatformServices::setUrlLauncher(nullptr);
        WShareUtils::instance().resetForTesting();
        WI18n::instance().resetForTesting();
        AppTheme::resetForTest();
        Services::resetForTests();
        WUiClock::instance().setManual(false);
        // The database is a member of the fixture and dies with it, so the global pointer must be
        // cleared first.
        WDb::setInstance(nullptr);
        resttest::RestFixture::TearDown();
    }

    // The signed-in user as the app stores it: its login id and, when given, its server id.
    void signIn(std::optional<qint64> id)
    {
        storeLoginId(QString::fromLatin1(kLoginId));
        Json user { { "login_id", kLoginId } };
        if (id)
            user["id"] = *id;
        await(WStorageUtils::putMap(QStringLiteral("user"), user));
        mountNavigator();
        // A second call, such as signIn(std::nullopt) inside a test, replaces the holder mounted
        // by SetUp; storage already has the new user when it is built.
        m_users = std::make_unique<WUserProvider>();
        WKeys::instance().mount(m_users.get());
    }

    // A fresh host page and navigator in the theme mode in force.
    void openNavigator()
    {
        navigator.reset();
        host = new QWidget;
        testsupport::fillThemeBackground(*host);
        navigator = std::make_unique<WNavigator>(host);
        WKeys::instance().navigatorKey.mount(navigator.get());
        // A fixed size gives the pages real geometry for taps at a widget's centre, and the
        // attribute on the next line lets them be shown without appearing on a screen.
        navigator->resize(900, 700);
        navigator->setAttribute(Qt::WA_DontShowOnScreen, true);
        navigator->show();
        QApplication::processEvents();
    }

    // The route's outcome is dropped here; a test that needs the result watches the call itself.
    template <typename T> T* push(T* page)
    {
        testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();
        return page;
    }
    template <typename T> T* sheet(T* view)
    {
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(host, view));
        kittest::drainEvents();
        return view;
    }
    // Null both when no route is open and when the top view is of another type, so tests also use
    // it to check that a page has closed.
    template <typename T> T* top() const
    {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    int routeCount() const { return int(navigator->routes().size()); }

    // Answers the confirmation dialog once it shows.
    bool answerAlert(bool confirm)
    {
        if (!testsupport::waitUntil([&] { return top<WMacAlertView>() != nullptr; }))
            return false;
        // Button 1 confirms and button 0 declines.
        top<WMacAlertView>()->buttons().at(confirm ? 1 : 0)->click();
        kittest::drainEvents();
        return true;
    }

    // Gives nothing when the overlay is of another kind, so comparing the text checks the kind
    // too.
    static std::optional<QString> overlayText(WOverlayRequest::Kind kind)
    {
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != kind)
            return std::nullopt;
        return request->text;
    }

    // Matches by prefix, so "zub_publish" with PUT also finds a path that ends in a record id,
    // such as /rest/zub_publish/12.
    QList<LoggedRequest> requestsTo(const QString& resource, const QString& method) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : server.requests())
            if (logged.method == method && logged.path.startsWith(QStringLiteral("/rest/") + resource))
                out.append(logged);
        return out;
    }

    // A profile as the server and the holder have it.
    PublishProfileModel seedProfile(const QString& slug, const QString& title = {}, const QString& bio = {})
    {
        Json record { { "uid", kUserId }, { "slug", slug.toStdString() } };
        // An empty title or bio is left out of the record, not stored as an empty string.
        if (!title.isEmpty())
            record["title"] = title.toStdString();
        if (!bio.isEmpty())
            record["description"] = bio.toStdString();
        // Built from the record the server returns, so the profile carries the id that updates
        // need.
        const PublishProfileModel profile = PublishProfileModel::fromJson(server.addRecord("zub_publish", record));
        await(provider->setProfile(profile));
        // Seeding leaves no trace in the log, so tests can count requests from zero.
        server.clearLog();
        return profile;
    }

    WDb db;
    QWidget* host = nullptr;
    std::unique_ptr<WNavigator> navigator;
    std::unique_ptr<PublishProfileProvider> provider;
    std::shared_ptr<WFakeUrlLauncher> launcher;
};

} // namespace publishtest
