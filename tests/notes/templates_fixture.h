#pragma once

#include "note_store_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "notes/store/template_provider.h"
#include "notes/templates/template_card.h"
#include "notes/templates/template_page.h"
#include "notes/templates/template_sheet.h"
#include "support/navigator_taps.h"
#include "support/task_outcome.h"
#include "support/themed_background.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace templatestest {

using namespace notestoretest;

// Keeps no theme mode, so the mode handed to the switcher applies and nothing is carried over to
// another test.
class TemplatesModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// One result the picker handed on.
struct TemplatePick {
    // The underscore is needed because `template` is a C++ keyword.
    TemplateModel template_;
    QString kind;
};

// The stand-in server, English texts, the theme, a page in a navigator the size of the window and
// a mounted template store.
class TemplatesFixture : public NoteStoreFixture {
protected:
    void SetUp() override
    {
        NoteStoreFixture::SetUp();
        mountConfig(Json::object());
        // ":/" is the root of Qt's resource system, so assets come from the program itself and not
        // from a directory on disk.
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        initKitResources();
        initDataResources();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        AppTheme::instance().init(false);
        // Without animations a pushed or popped route is settled after drain(), with no timed
        // waiting.
        WNavigator::setAnimationsEnabled(false);
        setWindowWidth(900);
        openNavigator();
        templates = std::make_unique<TemplateProvider>();
        // mount() gets a raw pointer; the fixture stays the owner and destroys the store in
        // TearDown().
        WKeys::instance().mount(templates.get());
        WLoadingUtils::dismiss();
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // The navigator goes first because its pages may still use the template store and the
        // theme switcher released below.
        navigator.reset();
        templates.reset();
        dark.reset();
        // Queued events run here, while the screen sizes, texts and theme are still in place.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WScreenUtil::instance().reset();
        WI18n::instance().resetForTesting();
        AppTheme::resetForTest();
        NoteStoreFixture::TearDown();
    }

    // A window `width` points wide: the design width is that over 0.9.
    static void setWindowWidth(double width, double height = 700)
    {
        WScreenUtil::instance().setScreenSize(QSizeF(width, height));
        // With 900 x 700 the design size is 1000 x about 778, which gives a scale of 0.9.
        WScreenUtil::instance().setDesignSize(QSizeF(width, height) / WScreenUtil::kDesignUnit);
    }

    // Replaces the navigator and its first page. Views and the `host` pointer obtained before this
    // call must not be used afterwards.
    void openNavigator(QSize size = QSize(900, 700))
    {
        navigator.reset();
        host = new QWidget;
        testsupport::fillThemeBackground(*host);
        navigator = std::make_unique<WNavigator>(host);
        WKeys::instance().navigatorKey.mount(navigator.get());
        navigator->resize(size);
        // Set before show(): Qt then lays out and treats the widget as visible without putting a
        // window on the screen.
        navigator->setAttribute(Qt::WA_DontShowOnScreen, true);
        navigator->show();
        QApplication::processEvents();
    }

    // The switcher must exist before the navigator is rebuilt, so that the new page is created in
    // dark mode.
    void useDark()
    {
        dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TemplatesModeStore>());
        openNavigator();
    }

    // Opens the picker over the page; its results collect in `picks`.
    TemplateSheet* openSheet()
    {
        // Watched, not awaited: the task lasts as long as the sheet is open, so waiting here would
        // block the test.
        sheetClosed
            = testsupport::watch(TemplateSheet::show(host, [this](const TemplateModel& template_, const QString& kind) {
                  picks.append({ template_, kind });
              }));
        drain();
        return top<TemplateSheet>();
    }

    // Null when there is no route and also when the top view is of another type, so a test can use
    // it to check which view is open.
    template <typename T> T* top() const
    {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    int routeCount() const { return int(navigator->routes().size()); }

    // Server templates, fetched into the store.
    void seedTemplates(const QList<Json>& records)
    {
        for (const Json& record : records)
            server.addRecord(QStringLiteral("zub_templates"), record);
        // init() sends no request once a fetch has succeeded, so records from a second call would
        // stay unseen until clear().
        await(templates->init());
    }

    // ASSERT_NE requires a function returning void. On a null view it leaves tap() alone; the
    // calling test goes on with the failure recorded.
    static void tap(QWidget* view)
    {
        ASSERT_NE(view, nullptr);
        testsupport::tapCentre(view);
    }

    // Handling one event can queue another, hence several passes; the fixed number keeps an
    // endless chain from hanging the test.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static std::optional<QString> toastText()
    {
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        // An overlay of another kind, such as an error, gives the same empty result as no overlay.
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    QWidget* host = nullptr;
    std::unique_ptr<WNavigator> navigator;
    std::unique_ptr<TemplateProvider> templates;
    std::unique_ptr<WThemeModeSwitcher> dark;
    // Outcome of the latest openSheet(); opening another sheet replaces it.
    std::shared_ptr<testsupport::TaskOutcome<void>> sheetClosed;
    QList<TemplatePick> picks;
};

} // namespace templatestest
