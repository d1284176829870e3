// Short videos through the app's root against the stand-in server: the notebook's AI templates,
// the options sheet, the job, the note's card, the preview playing and the export sheet.
#include "media_end_to_end_fixture.h"

#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/brainrot/brainrot_export_sheet.h"
#include "outputs/brainrot/brainrot_preview_dialog.h"

using namespace mediatest;
namespace NME = NoteModelExtension;

namespace {

using BrainrotEndToEndTest = MediaEndToEndTest;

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
    spawn(details->controller()->quickActions().handleAI(), QStringLiteral("e2e"));
    TDraggableMenuSheet* menu = waitFor<TDraggableMenuSheet>();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(details->controller()->quickActions().actionOfRow(QStringLiteral("b_brainrot")).has_value());
    WNavigatorUtils::safePop(menu);
    advance(400);
    ActionItem action;
    action.id = QStringLiteral("brainrot");
    action.title = QStringLiteral("Short video");
    spawn(details->controller()->quickActions().handleQuickChatAction(action, true), QStringLiteral("e2e"));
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
