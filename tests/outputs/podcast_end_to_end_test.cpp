// Podcasts through the app's root against the stand-in server: the notebook's AI templates, the
// settings sheet, the job, the note's card with its player, the page and the export sheet.
#include "media_end_to_end_fixture.h"

#include "notes/model/note_share_links.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/podcast/podcast_export_sheet.h"
#include "outputs/podcast/podcast_page.h"
#include "support/fake_audio_player.h"
#include "support/web_host_in_force.h"
#include "ui_kit/media/player.h"
#include "ui_kit/sheets/common_share_sheet.h"

#include <QClipboard>

using namespace mediatest;
namespace NME = NoteModelExtension;

namespace {

using PodcastEndToEndTest = MediaEndToEndTest;

} // namespace

TEST_F(PodcastEndToEndTest, FromTheTemplatesThroughTheJobToTheCardThePageAndTheExport)
{
    sourcestest::FakeAudioPlayers players;
    server.store().podcastLoadingPolls = 1;
    const testsupport::WebHostInForce site(server.baseUrl());
    DetailsPage* details = openNotebook();
    ASSERT_TRUE(details);

    spawn(details->controller()->quickActions().handleAI(), QStringLiteral("e2e"));
    ASSERT_TRUE(waitFor<TDraggableMenuSheet>());
    const std::optional<ActionItem> action = details->controller()->quickActions().actionOfRow(QStringLiteral("b_podcast"));
    ASSERT_TRUE(action);
    spawn(details->controller()->quickActions().handleQuickChatAction(*action, true), QStringLiteral("e2e"));
    PodcastConfigSheet* sheet = waitFor<PodcastConfigSheet>();
    ASSERT_TRUE(sheet);
    sheet->setValue("speaker_1_voice", "Aoede");
    sheet->setValue("speaker_2_voice", "Orus");
    sheet->handleSubmit();

    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return server.count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("POST")) == 1;
    }));
    const Json config = server.last(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("POST")).json.at("config");
    EXPECT_EQ(config.at("speaker_1_voice"), "Aoede");
    EXPECT_EQ(config.at("speaker_2_voice"), "Orus");

    // The notebook page asks until the job is done; the card then carries a player.
    NoteModel done;
    ASSERT_TRUE(waitUntil([&] {
        advance(1000);
        NoteProvider* notes = NoteProvider::find();
        for (NoteModel note : notes ? notes->list() : QList<NoteModel>()) {
            if (NME::isPodcast(note) && !NME::isPodcastLoading(note)) {
                done = note;
                return true;
            }
        }
        return false;
    }));
    // An address the app can fetch, as the server answers for its stored files.
    EXPECT_TRUE(NoteSharing::podcastAudioUrl(done).startsWith(server.baseUrl() + QStringLiteral("/files/")))
        << NoteSharing::podcastAudioUrl(done).toStdString();
    DpContentSourceNotes* content = details->content() ? details->content()->content() : nullptr;
    ASSERT_TRUE(content);
    const qsizetype at = NoteProvider::find()->list().indexOf(done);
    ASSERT_GE(at, 0);
    const QString key = NoteProvider::find()->listKeys().value(at);
    TNoteCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        card = content->cardOf(key);
        return card && card->findChild<Player*>() && card->footerRow()
            && card->footerRow()->findChild<TNoteCardTextButton*>();
    }));

    // The card opens the page: the player and the speakers' lines.
    testsupport::tapCentre(card->footerRow()->findChild<TNoteCardTextButton*>());
    PodcastPage* page = waitFor<PodcastPage>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->player());

    // The export sheet's audio link shares the note's web link.
    TNoteCardActionButton* exportButton = nullptr;
    for (TNoteCardActionButton* button : card->footerRow()->findChildren<TNoteCardActionButton*>()) {
        if (button->symbol() == QLatin1String("square.and.arrow.up"))
            exportButton = button;
    }
    ASSERT_TRUE(exportButton);
    testsupport::tapCentre(exportButton);
    PodcastExportSheet* exporting = waitFor<PodcastExportSheet>();
    ASSERT_TRUE(exporting);
    ASSERT_EQ(exporting->shareSheet()->tiles().size(), 2);
    QApplication::clipboard()->clear();
    testsupport::tapCentre(exporting->linkButtons().at(0));
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !QApplication::clipboard()->text().isEmpty();
    }));
    EXPECT_EQ(QApplication::clipboard()->text(), NoteSharing::getShareLink(done));
}
