/*
 * Boots the app inside a plain host widget against a local server, so that tests can act on its
 * real pages. SetUp starts the server, clears process-wide state and puts in a signed-in user and
 * fakes; openNotebook() then seeds the records, runs the app start and goes through the home page
 * to the details page. It also sets root and switches the clock to manual, so it has to come
 * before waitFor(), which searches under root while stepping that clock. TearDown deletes the
 * widgets before it resets the shared services.
 */
#pragma once

// The app started on notebook 101 (one text source) against the stand-in server, for the
// podcast and short-video flows through the app's root.
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/content/dp_content.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/content/t_note_card.h"
#include "notebooks/details/details_page.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/catalog/action_item.h"
#include "notes/create/note_create_utils.h"
#include "notes/store/note_provider.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/brainrot/brainrot_export_sheet.h"
#include "outputs/brainrot/brainrot_preview_dialog.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/home/home_page.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_host.h"
#include "support/fake_video_player.h"
#include "support/navigator_taps.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>

namespace mediatest {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;

class MediaEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once and gtest skips the test body, but TearDown
        // still runs.
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        NotebookUtils::clearInitNoteCache();
        server.setConfig({ { "ws_timeout", 300 }, { "brainrot_refresh_interval_ms", 1000 },
            { "podcast_refresh_interval_ms", 1000 } });
        testsupport::prepareSignedInUser(
            server, QStringLiteral("media_e2e"), { { "login_id", "media-e2e-login" }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
        gallery = std::make_shared<WFakeGallerySaver>();
        gallery->answer = QVariantMap { { "isSuccess", true }, { "filePath", "saved" } };
        WPlatformServices::setGallerySaver(gallery);
    }

    void TearDown() override
    {
        // openNotebook() leaves this process-wide clock in manual mode, which would carry over
        // into the next test.
        WUiClock::instance().setManual(false);
        // Direct children only: deleting one also deletes its descendants, so a recursive list
        // would go on to pointers already freed.
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        // Handling one batch of events can post another, hence several passes before the resets
        // below.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WLoadingUtils::dismiss();
        WPlatformServices::reset();
        NoteCreateUtils::resetForTests();
        DetailsController::resetForTests();
        WDayUtils::setClockForTesting({});
        testsupport::undoAppStart();
    }

    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }

    // Notebook 101 with one text source, opened from the home page.
    DetailsPage* openNotebook()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const std::string stamp = WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString();
        const Json notebook = { { "id", 101 }, { "uid", 7 }, { "title", "Biology" }, { "created_time", stamp },
            { "updated_time", stamp } };
        // The nid of 101 ties the source to the notebook above, and text_length matches the
        // content, which has 34 characters.
        const Json text = { { "id", 11 }, { "uid", 7 }, { "nid", 101 }, { "type", "text2" }, { "title", "Cells" },
            { "content", "Cells make energy in mitochondria." }, { "payload", { { "text_length", 34 } } } };
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), text);
        // The disk gets the same records as the server, so both agree at start. Each is keyed by
        // its id as text; a model without an id would get the key "0".
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sources(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        await(sources.setList({ SourceModel::fromJson(text) }));

        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        // The null check has to come first, since the lambda dereferences root.
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        // The home page can exist before its list is filled, and first() must not be called on an
        // empty list.
        if (!waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }))
            return nullptr;
        WUiClock::instance().setManual(true);
        root->findChild<HomePage*>()->handleTapNotebook(NotebookProvider::find()->list().first());
        // Advancing by 0 runs pending events without letting time pass. The outcome of the wait is
        // ignored because the lookup below gives null on a timeout.
        waitUntil([&] {
            advance(0);
            return root->findChild<DetailsPage*>() != nullptr;
        });
        DetailsPage* page = root->findChild<DetailsPage*>();
        // Awaited so that the provider has started on this notebook before the caller uses the
        // page. A null page is passed on for the caller to check.
        if (page)
            await(NoteProvider::find()->start(NotebookModel::fromJson(notebook), true, false));
        return page;
    }

    // Each poll moves the clock 16 ms, so a 400 ms animation takes 25 polls. Gives null if the
    // view never appears.
    template <class T> T* waitFor()
    {
        T* view = nullptr;
        waitUntil([&] {
            advance(16);
            view = root->findChild<T*>();
            return view != nullptr;
        });
        return view;
    }

    // Members are destroyed in reverse order, so host goes before fakeHost and the server.
    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    // Not owned: it is a child of host and dangles once TearDown has deleted the children.
    AppRoot* root = nullptr;
    std::shared_ptr<WFakeGallerySaver> gallery;
};

} // namespace mediatest
