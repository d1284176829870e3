// Short videos through the app's root against the stand-in server: the notebook's AI templates,
// the options sheet, the job, the note's card, the preview playing and the export sheet.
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

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;
namespace NME = NoteModelExtension;

class BrainrotEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        NotebookUtils::clearInitNoteCache();
        server.setConfig({ { "ws_timeout", 300 }, { "brainrot_refresh_interval_ms", 1000 } });
        testsupport::prepareSignedInUser(
            server, QStringLiteral("brainrot_e2e"), { { "login_id", "brainrot-e2e-login" }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
        gallery = std::make_shared<WFakeGallerySaver>();
        gallery->answer = QVariantMap { { "isSuccess", true }, { "filePath", "saved" } };
        WPlatformServices::setGallerySaver(gallery);
    }

    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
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
        const Json text = { { "id", 11 }, { "uid", 7 }, { "nid", 101 }, { "type", "text2" }, { "title", "Cells" },
            { "content", "Cells make energy in mitochondria." }, { "payload", { { "text_length", 34 } } } };
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), text);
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
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        if (!waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }))
            return nullptr;
        WUiClock::instance().setManual(true);
        root->findChild<HomePage*>()->handleTapNotebook(NotebookProvider::find()->list().first());
        waitUntil([&] {
            advance(0);
            return root->findChild<DetailsPage*>() != nullptr;
        });
        DetailsPage* page = root->findChild<DetailsPage*>();
        if (page)
            await(NoteProvider::find()->start(NotebookModel::fromJson(notebook), true, false));
        return page;
    }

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

    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    AppRoot* root = nullptr;
    std::shared_ptr<WFakeGallerySaver> gallery;
};

} // namespace

TEST_F(BrainrotEndToEndTest, FromTheTemplatesThroughTheJobToThePreviewAndTheExport)
{
    testsupport::FakeVideoPlayers players;
    server.putObject(QLatin1String(testserver::kStandInBrainrotVideo), "stand-in video bytes", "video/mp4");
    server.store().brainrotLoadingPolls = 1;
    DetailsPage* details = openNotebook();
    ASSERT_TRUE(details);

    // The AI templates open; the short video is a hidden quick action there, so its action
    // starts as the notebook page starts every action.
    spawn(details->controller()->handleAI(), QStringLiteral("e2e"));
    TDraggableMenuSheet* menu = waitFor<TDraggableMenuSheet>();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(details->controller()->actionOfRow(QStringLiteral("b_brainrot")).has_value());
    WNavigatorUtils::safePop(menu);
    advance(400);
    ActionItem action;
    action.id = QStringLiteral("brainrot");
    action.title = QStringLiteral("Short video");
    spawn(details->controller()->handleQuickChatAction(action, true), QStringLiteral("e2e"));
    BrainrotConfigSheet* sheet = waitFor<BrainrotConfigSheet>();
    ASSERT_TRUE(sheet);
    sheet->setValue("video_id", "ball");
    sheet->handleSubmit();

    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return server.count(QStringLiteral("/rest/zub_brainrot_async"), QStringLiteral("POST")) == 1;
    }));
    const Json sent = server.last(QStringLiteral("/rest/zub_brainrot_async"), QStringLiteral("POST")).json;
    EXPECT_EQ(sent.value("video_id", Json()), "ball");
    EXPECT_EQ(sent.value("voice_id", Json()), "Callirrhoe");
    EXPECT_EQ(sent.value("no_watermark", Json()), false);

    // The notebook page asks until the job is done.
    NoteModel done;
    ASSERT_TRUE(waitUntil([&] {
        advance(1000);
        NoteProvider* notes = NoteProvider::find();
        for (NoteModel note : notes ? notes->list() : QList<NoteModel>()) {
            if (NME::isBrainrot(note) && !NME::isBrainrotLoading(note)) {
                done = note;
                return true;
            }
        }
        return false;
    }));
    const std::optional<BrainrotModel> video = NME::lazyBrainrot(done);
    ASSERT_TRUE(video && video->url);
    EXPECT_TRUE(video->url->endsWith(QLatin1String(testserver::kStandInBrainrotVideo)));

    // Its card opens the preview, which plays the video.
    DpContentSourceNotes* content = details->content() ? details->content()->content() : nullptr;
    ASSERT_TRUE(content);
    const qsizetype at = NoteProvider::find()->list().indexOf(done);
    ASSERT_GE(at, 0);
    const QString key = NoteProvider::find()->listKeys().value(at);
    TNoteCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        card = content->cardOf(key);
        return card && card->footerRow() && card->footerRow()->findChild<TNoteCardTextButton*>();
    }));
    testsupport::tapCentre(card->footerRow()->findChild<TNoteCardTextButton*>());
    BrainrotPreviewDialog* preview = waitFor<BrainrotPreviewDialog>();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(players.last());
    // Its own copy when an earlier download left one, else the stored video's address.
    EXPECT_EQ(players.last()->url(), WVideoPlayer::resolveUrl(BrainrotPreviewDialog::sourceOf(*video)));
    EXPECT_TRUE(players.last()->url().toString().endsWith(QStringLiteral(".mp4")));
    players.last()->reportInitialized(6000);
    EXPECT_TRUE(preview->player()->isPlaying());
    WNavigatorUtils::safePop(preview);
    advance(400);

    // The export sheet's download saves the stand-in's video.
    card = content->cardOf(key);
    ASSERT_TRUE(card);
    TNoteCardActionButton* exportButton = nullptr;
    for (TNoteCardActionButton* button : card->footerRow()->findChildren<TNoteCardActionButton*>()) {
        if (button->symbol() == QLatin1String("square.and.arrow.up"))
            exportButton = button;
    }
    ASSERT_TRUE(exportButton);
    testsupport::tapCentre(exportButton);
    BrainrotExportSheet* exporting = waitFor<BrainrotExportSheet>();
    ASSERT_TRUE(exporting);
    ASSERT_EQ(exporting->downloadButtons().size(), 1);
    testsupport::tapCentre(exporting->downloadButtons().at(0));
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return gallery->saved.size() == 1u;
    }));
    QFile saved(gallery->saved.at(0));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("stand-in video bytes"));
}
