#pragma once

#include "sources_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "shell/services/notebook_services.h"
#include "sources/source_services_impl.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"
#include "support/look_reset.h"
#include "support/themed_background.h"
#include "support/wait.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPalette>

namespace sourcestest {

using testsupport::watch;

// The wizard over a page in a navigator inside the loading overlay's host, with the stand-in
// server, a signed-in user, the source store mounted and English texts.
class WizardFixture : public SourcesFixture {
protected:
    void SetUp() override
    {
        SourcesFixture::SetUp();
        testsupport::resetLookAndLanguage();
        WFontProvider::setFontDpi(96);
        AppTheme::instance().init(true);
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        mountUser(QStringLiteral("user-login-12345678"));
        mountConfig(Json::object());
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
        openWindow();
    }

    void TearDown() override
    {
        WLoadingUtils::dismiss();
        SourceUtils::setYoutubeUrlSheet({});
        SourceUtils::setWebsiteUrlSheet({});
        root.reset();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        provider.reset();
        WNavigator::setAnimationsEnabled(true);
        WScreenUtil::instance().setTabletLayout(false);
        setStartInterfaceLanguageTagForTests(QString());
        AppTheme::resetForTest();
        SourcesFixture::TearDown();
    }

    // A fresh window in the mode in force.
    void openWindow(QSize size = QSize(1280, 800))
    {
        root.reset();
        page = new QWidget;
        testsupport::fillThemeBackground(*page);
        nav = new WNavigator(page);
        root.reset(WLoadingUtils::init()(nav));
        WKeys::instance().navigatorKey.mount(nav);
        root->resize(size);
        root->setAttribute(Qt::WA_DontShowOnScreen, true);
        root->show();
        QApplication::processEvents();
    }

    template <typename T> T* top() const
    {
        WRoute* route = nav->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    int routeCount() const { return int(nav->routes().size()); }
    bool waitForTop(const std::function<bool()>& shown) { return testsupport::waitUntil(shown); }

    template <typename T> static bool settled(const std::shared_ptr<testsupport::TaskOutcome<T>>& outcome)
    {
        return testsupport::waitUntil([&] { return outcome->done; });
    }

    // Like settled, moving the kit's clock on while timers wait (the upload dialog closes on the
    // next tick); requests are not timed by that clock.
    template <typename T> static bool settledTicking(const std::shared_ptr<testsupport::TaskOutcome<T>>& outcome)
    {
        return testsupport::waitUntil([&] {
            if (!outcome->done && WUiClock::instance().pendingCount() > 0)
                WUiClock::instance().advance(16);
            return outcome->done;
        });
    }

    // What the overlay shows now ("" when nothing or no text).
    static QString overlayText()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        return shown && shown->text ? *shown->text : QString();
    }
    static bool toastShown(const QString& text)
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        return shown && shown->kind == WOverlayRequest::Kind::toast && shown->text == text;
    }

    // A PNG or JPEG of `width` x `height` noise-free pixels, padded to `size` bytes when given.
    QString makeImage(const QString& name, int width = 800, int height = 600, std::optional<qint64> size = std::nullopt)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x66, 0x99));
        const QString file = path(name);
        image.save(file, name.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG", 90);
        if (size)
            padTo(file, *size);
        return file;
    }

    // The "prefix" and file name of every upload, oldest first.
    QList<QPair<QString, QString>> uploads() const
    {
        QList<QPair<QString, QString>> list;
        for (const testserver::LoggedRequest& r : server.requests(QStringLiteral("/rest/zub_gcp_upload"), "POST")) {
            const testserver::MultipartPart* prefix = r.part(QStringLiteral("prefix"));
            const testserver::MultipartPart* file = r.part(QStringLiteral("file"));
            list.append({ prefix ? QString::fromUtf8(prefix->data) : QString(), file ? file->fileName : QString() });
        }
        return list;
    }

    std::unique_ptr<SourceProvider> provider;
    // The source services, as the home page and the notes reach the wizard.
    SourceServicesImpl services;
    std::unique_ptr<QWidget> root;
    QWidget* page = nullptr;
    WNavigator* nav = nullptr;
};

} // namespace sourcestest
