/*
 * Gives the hashtag tests a navigator with a host page, English texts and a settings holder on top
 * of the server fixture. A test seeds the server and the holder with one record, pushes a page,
 * taps its chips and answers its dialogs, then compares chip texts, overlays and logged requests.
 * Theme, language, animation switch and global keys are shared by the whole process, so SetUp puts
 * them in a known state and TearDown resets the theme, the language and the animations.
 * openNavigator can be called again within a test to start from an empty stack.
 */
#pragma once

#include "notebooks_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "shell/startup/settings_provider.h"
#include "support/navigator_taps.h"
#include "support/task_outcome.h"
#include "support/themed_background.h"
#include "ui_kit/tiles/t_reorderable_wrap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <memory>

namespace notebookstest {

// Remembers nothing: a load finds no saved mode and a save is dropped, so a test that switches to
// dark leaves no stored choice behind.
class HashtagsModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// The stand-in server and a signed-in user (NotebooksFixture), English texts, the theme, a page
// in a navigator and the settings holder.
class HashtagsFixture : public NotebooksFixture {
protected:
    // The theme is set up before openNavigator, which paints the host with the theme's background.
    // The settings holder is mounted before a test can push a page that looks it up.
    void SetUp() override
    {
        NotebooksFixture::SetUp();
        AppTheme::instance().init(false);
        // Without animations a pushed or popped route is in place at once, and top() can be read
        // without waiting for a transition.
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        openNavigator();
        settings = std::make_unique<SettingsProvider>();
        WKeys::instance().mount(settings.get());
        // Clears an overlay an earlier test may have left, so overlayText reports what this test
        // caused.
        WLoadingUtils::dismiss();
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // The pages go before the settings holder, because they read it while they live.
        navigator.reset();
        settings.reset();
        // Handling an event can post another one, so the queue is run several times before the
        // shared state is reset.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // Later suites of this executable read message keys untranslated.
        WI18n::instance().resetForTesting();
        AppTheme::resetForTest();
        // Later tests of this executable run routes animated, as the app does.
        WNavigator::setAnimationsEnabled(true);
        NotebooksFixture::TearDown();
    }

    // A fresh host page and navigator built in the theme mode in force.
    void openNavigator()
    {
        // Pages pushed before this call belong to the old navigator, so a test must not use its
        // pointers to them afterwards.
        navigator.reset();
        host = new QWidget;
        testsupport::fillThemeBackground(*host);
        navigator = std::make_unique<WNavigator>(host);
        WKeys::instance().navigatorKey.mount(navigator.get());
        navigator->resize(900, 700);
        // Qt treats the widget as shown and lays it out, but no window appears on the screen.
        navigator->setAttribute(Qt::WA_DontShowOnScreen, true);
        navigator->show();
        QApplication::processEvents();
    }

    // Shows `page` on top of the host.
    template <typename T> T* push(T* page)
    {
        // The push is watched and not awaited, so the caller gets the page back while it is still
        // open.
        testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();
        return page;
    }

    // Null when there is no route or when the view on top has another type. A null result thus
    // means "not on top", not necessarily "closed".
    template <typename T> T* top() const
    {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    int routeCount() const { return int(navigator->routes().size()); }

    // The settings record as the server holds it, and as the holder holds it.
    SettingsModel seedSettings(const QStringList& tags, std::optional<bool> enabled)
    {
        // An empty `enabled` leaves the key out instead of writing false, so tests can cover a
        // record that has never stored the switch.
        Json data = Json::object();
        if (enabled)
            data["tag_enabled"] = *enabled;
        Json list = Json::array();
        for (const QString& tag : tags)
            list.push_back(tag.toStdString());
        data["tags"] = list;
        // The model is parsed from the record as the server returned it, so the holder knows its
        // id and later changes update that record instead of creating one.
        const Json stored = server.addRecord(QStringLiteral("zub_settings"), Json { { "data", data } });
        SettingsModel model = SettingsModel::fromJson(stored);
        settings->setSettings(model);
        return model;
    }

    // Keeps the order of the chips and writes the add chip as "+": two tags with room for more
    // give "#A", "#B", "+".
    static QStringList chipTexts(const TReorderableWrap* chips)
    {
        QStringList texts;
        for (QWidget* item : chips->items())
            texts.append(item->objectName() == QLatin1String("addChip") ? QStringLiteral("+")
                                                                        : item->property("tag").toString());
        return texts;
    }
    // Null when no chip carries the tag. The tag is compared whole, with its "#".
    static QWidget* chipOf(const TReorderableWrap* chips, const QString& tag)
    {
        for (QWidget* item : chips->items())
            if (item->property("tag").toString() == tag)
                return item;
        return nullptr;
    }
    // Null when the page offers no further tag, as it does at ten.
    static QWidget* addChipOf(const TReorderableWrap* chips)
    {
        for (QWidget* item : chips->items())
            if (item->objectName() == QLatin1String("addChip"))
                return item;
        return nullptr;
    }
    // A click at the centre of `view`, delivered to the innermost child there, as a window does.
    static void tap(QWidget* view) { testsupport::tapCentre(view); }

    // Answers the confirmation dialog once it shows.
    bool answerAlert(bool confirm)
    {
        // False when no dialog came up in time, so callers wrap the call in ASSERT_TRUE and do not
        // go on without an answer.
        if (!testsupport::waitUntil([&] { return top<WMacAlertView>() != nullptr; }))
            return false;
        // Button 1 confirms and button 0 cancels.
        top<WMacAlertView>()->buttons().at(confirm ? 1 : 0)->click();
        kittest::drainEvents();
        return true;
    }

    // Overlays of another kind count as none, so an error cannot be taken for a toast.
    static std::optional<QString> overlayText(WOverlayRequest::Kind kind)
    {
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != kind)
            return std::nullopt;
        return request->text;
    }

    // The method must match exactly. The path is matched by its start, which takes in both the
    // POST to the collection and the PUT to one record.
    QList<LoggedRequest> settingsRequests(const QString& method) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : server.requests())
            if (logged.method == method && logged.path.startsWith(QStringLiteral("/rest/zub_settings")))
                out.append(logged);
        return out;
    }

    // Replaced by each openNavigator call, so it should be read afresh and not kept across one.
    QWidget* host = nullptr;
    std::unique_ptr<WNavigator> navigator;
    // Mounted by raw pointer, so it must outlive the pages in the navigator.
    std::unique_ptr<SettingsProvider> settings;
};

} // namespace notebookstest
