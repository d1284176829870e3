#pragma once

#include "roads_fixture.h"
#include "support/services/bare_services.h"

#include "account/login/google_login.h"
#include "account/login/macos_apple_web_login.h"
#include "account/settings/bind_account_page.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_route.h"
#include "shell/services/account_services.h"
#include "shell/services/recording_services.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

namespace accounttest {

// A recording that runs until the test says otherwise.
class RunningRecording : public testsupport::BareRecordingServices {
public:
    QString state() const override { return QStringLiteral("recording"); }
};

// A guest signed in on the stand-in with the binding page open as a sub page, opened the way
// the home page's migration question opens it; the real Apple and Google roads behind it.
class BindAccountTest : public RoadsTest {
protected:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kGuest = "zub.dev-code7";

    void SetUp() override
    {
        RoadsTest::SetUp();
        guest = server.addUser({ { "login_id", kGuest }, { "device_code", "DEV-Code7" } });
        testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QString::fromLatin1(kGuest)));
        testsupport::await(WStorageUtils::putMap(QStringLiteral("user"), guest));
    }
    void TearDown() override
    {
        testsupport::waitUntil([this] { return browser->running == 0; });
        WLoadingUtils::dismiss();
        Services::resetForTests();
        RoadsTest::TearDown();
    }

    // The window, the guest as current user and the page pushed over the home page.
    void openBindingPage(QSize size = QSize(1280, 800))
    {
        openRoot(size);
        users->setUser(WUser::fromJson(guest));
        AccountServices& account = Services::get<AccountServices>();
        ASSERT_TRUE(account.hasBindAccountPage());
        page = qobject_cast<BindAccountPage*>(account.buildBindAccountPage([this] { ++successes; }, nullptr));
        ASSERT_NE(page, nullptr);
        spawn(showMacDesktopSubPage(window.get(), page, QStringLiteral("bind_account")), "test.bindPage");
        drain();
        ASSERT_TRUE(page->isVisible());
    }

    // A click in the row's empty right part, clear of its title.
    void tapRowEnd(int row)
    {
        QWidget* view = page->card()->rows().at(row);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 6, view->height() / 2));
    }

    // The title of the alert on top, when one is.
    std::optional<QString> alertTitle() const
    {
        auto* alert = navigator && navigator->currentRoute()
            ? qobject_cast<WIosAlertView*>(navigator->currentRoute()->view())
            : nullptr;
        if (!alert)
            return std::nullopt;
        QStringList texts;
        for (const WText* text : alert->findChildren<WText*>())
            texts.append(text->text());
        for (const QLabel* label : alert->findChildren<QLabel*>())
            texts.append(label->text());
        return texts.isEmpty() ? QString() : texts.first();
    }
    void closeAlert()
    {
        auto* alert = qobject_cast<WIosAlertView*>(navigator->currentRoute()->view());
        ASSERT_NE(alert, nullptr);
        alert->buttons().at(0)->click();
        drain();
    }

    Json lastBinding() const { return server.last(QStringLiteral("/rest/migration"), QStringLiteral("POST")).json; }
    int bindings() const { return server.count(QStringLiteral("/rest/migration"), QStringLiteral("POST")); }

    Json guest;
    BindAccountPage* page = nullptr;
    int successes = 0;
};

} // namespace accounttest
