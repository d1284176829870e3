#pragma once

#include "fake_browser.h"
#include "stand_in_server.h"
#include "support/theme_in_force.h"
#include "support/wait.h"

#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "platform/w_platform_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace accounttest {

// The stand-in server, the fake browser in the platform's place and a window whose overlay the
// sign-in controls show their waits and toasts in.
class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        browser = std::make_shared<FakeBrowser>();
        WPlatformServices::setUrlLauncher(browser);
        m_savedDeployment = qgetenv("OSTREL_DEPLOYMENT");
        root = new WLoadingOverlayHost(new QWidget);
        root->resize(600, 400);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override
    {
        testsupport::waitUntil([this] { return browser->running == 0; });
        WLoadingUtils::dismiss();
        delete root;
        WPlatformServices::reset();
        if (m_savedDeployment.isNull())
            qunsetenv("OSTREL_DEPLOYMENT");
        else
            qputenv("OSTREL_DEPLOYMENT", m_savedDeployment);
    }

    // The deployment file the app reads (OSTREL_DEPLOYMENT) holds `settings`.
    void useDeployment(const nlohmann::ordered_json& settings)
    {
        const QString path = m_dir.filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(settings.dump()));
        file.close();
        qputenv("OSTREL_DEPLOYMENT", path.toLocal8Bit());
    }

    std::optional<QString> toastText() const
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }
    bool loadingShown() const
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        return request && request->kind == WOverlayRequest::Kind::loading;
    }
    // The wait for the browser as the overlay shows it: its text and Cancel; null when not shown.
    WCustomLoading* browserWait() const
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel && WLoadingUtils::isShowing() ? panel->findChild<WCustomLoading*>() : nullptr;
    }
    // The user gives up on the browser: a click on the wait's Cancel.
    void cancelWait()
    {
        WCustomLoading* wait = browserWait();
        ASSERT_NE(wait, nullptr);
        ASSERT_NE(wait->cancelButton(), nullptr);
        ASSERT_TRUE(wait->cancelButton()->isVisible());
        QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    testsupport::ThemeInForce theme;
    testserver::StandInServer server;
    std::shared_ptr<FakeBrowser> browser;
    QWidget* root = nullptr;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedDeployment;
};

} // namespace accounttest
