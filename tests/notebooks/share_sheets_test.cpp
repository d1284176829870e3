// The notebook, full-notebook, transcript, live-transcript and source share sheets against the
// stand-in server: which rows show for which source, what each tap and options step runs, and
// how dismissed options steps bring their sheet back on the kit's clock.
#include "data/catalog/app_message_keys.h"
#include "notebook_actions_fixture.h"

#include "export/md_export_services.h"
#include "export/share/notebook_share_sheet.h"
#include "export/share/share_sheet_openers.h"
#include "export/share/transcript_share_sheet.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_custom_loading.h"
#include "sources/details/share_sheet.h"
#include "sources/model/source_display_values.h"
#include "sources/wizard/source_utils.h"
#include "support/navigator_taps.h"
#include "support/recording_content_actions.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/transcript_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using namespace nbactionstest;

namespace {

// The real sheets and renderer, with what the actions hand to rendering noted; rendering runs
// only when `render` is set.
class ShareExport : public MdExportServices {
public:
    // The call is noted before anything is rendered, so a test can wait on `shared` alone. With
    // `render` set it goes on to the base class with the same arguments; otherwise the coroutine
    // ends here and nothing reaches the share step. The parameters are taken by value, so the
    // coroutine keeps its own copies across the co_await.
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title,
        QString fileName, bool withWatermark) override
    {
        shared.append({ markdown, withWatermark, false });
        if (render)
            co_await MdExportServices::convertAndShare(markdown, date, title, fileName, withWatermark);
    }
    // Hands back fixed bytes at once, whatever `render` says; they begin as a PDF does. The date
    // and title are left unnamed because no test looks at them, while the print layout flag is
    // kept in the noted entry.
    QCoro::Task<QByteArray> convert(
        QString markdown, std::optional<QString>, std::optional<QString>, bool withWatermark, bool printLayout) override
    {
        shared.append({ markdown, withWatermark, printLayout });
        co_return QByteArray("%PDF-rendered");
    }
    // Publishing meets no waiting and no page in these tests: the profile comes back default-made
    // and the details page returns without opening a route, so the route counts stay those of the
    // share sheets.
    QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() override { co_return PublishProfileModel {}; }
    QCoro::Task<void> showPublishDetailsPage(QWidget*, std::optional<PostModel>) override { co_return; }

    // One entry for each call that asks for a rendering. `print` is false for `convertAndShare`
    // and carries the layout flag for `convert`, so an entry tells which kind of output was asked
    // for.
    struct Render {
        QString markdown;
        bool withWatermark = false;
        bool print = false;
    };
    // Entries lie in call order and are not cleared during a test, so `last()` is the newest
    // request and the size counts the requests so far.
    QList<Render> shared;
    bool render = false;
};

// Lays two recorders over the notebook actions fixture: one for what is exported, one for what the
// transcript tiles ask of the source content actions. Tests open a sheet as a spawned task, find
// it as the top route, tap it, and then read the recorders, the server's log or the clipboard.
class ShareSheetsTest : public NotebookActionsFixture {
protected:
    // The base set-up goes first, so the replacements made here come after whatever it has put in
    // place.
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        share = std::make_shared<ShareExport>();
        Services::set<ExportServices>(share);
        // From here on the share and copy calls end as text lines in `contents->calls` and leave
        // the clipboard alone. Tests that want the clipboard filled set the instance back to null
        // first.
        contents = std::make_shared<sourcestest::RecordingContentActions>();
        SourceContentActions::setInstance(contents);
    }
    void TearDown() override
    {
        // The instance is set through a static call and would outlive the fixture, so it is taken
        // out before the base class tears down what it owns.
        SourceContentActions::setInstance(nullptr);
        NotebookActionsFixture::TearDown();
    }

    // Polls until the top route shows a T, and gives null when the time runs out, so callers
    // assert on the result before using it. Advancing by 0 gives work already due on the kit's
    // clock its turn without using up any of the 200 ms that some tests measure.
    template <typename T> T* waitTop()
    {
        T* found = nullptr;
        testsupport::waitUntil([&] {
            WUiClock::instance().advance(0);
            found = top<T>();
            return found != nullptr;
        });
        return found;
    }
    // The page underneath counts as one route, so 1 means that no sheet is open and 2 means one
    // sheet.
    int routes() const { return int(nav->routes().size()); }
    // Clicks three pixels in from the route layer's top left corner, away from the sheet, to
    // dismiss it. The drain lets the dismissal start before the caller looks at the routes or
    // moves the clock.
    void tapBarrier()
    {
        QTest::mouseClick(nav->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(3, 3));
        kittest::drainEvents();
    }
    static void tap(QWidget* view) { testsupport::tapCentre(view); }
    // The assertion needs a function returning void and leaves only this helper: a tile without
    // the control marks the test as failed, yet the caller's next line still runs.
    static void tapMore(TShareTile* tile)
    {
        ASSERT_NE(tile->moreControl(), nullptr);
        testsupport::tapCentre(tile->moreControl());
    }
    // One entry for each tracked event in the order of the log, duplicates kept, so that `count()`
    // can show an event was sent once and not twice. An event without a type throws from `at`.
    QStringList trackTypes() const
    {
        QStringList types;
        for (const LoggedRequest& request : tracks())
            types.append(QString::fromStdString(request.json.at("type").get<std::string>()));
        return types;
    }
    // Gives the payload of the first event of that type and a null value when there is none. After
    // a second event of the same type, read `tracks().last()` instead, as the options step test
    // does.
    Json trackPayload(const QString& type) const
    {
        for (const LoggedRequest& request : tracks())
            if (request.json.at("type") == type.toStdString())
                return request.json.at("payload");
        return Json();
    }
    // The opener runs as a spawned task and is not awaited, so the test can go on to work the
    // sheet while it is open. Without a source the sheet is built from the notebook alone.
    NotebookShareSheet* openNotebookSheet(const NotebookModel& model, std::optional<SourceModel> source)
    {
        spawn(ShareSheetOpeners::showNotebookShareSheet(host, model, std::move(source)), QStringLiteral("test"));
        return waitTop<NotebookShareSheet>();
    }

    // The same object that is registered as the export services, held by its concrete type so that
    // tests can set `render` and read what was noted.
    std::shared_ptr<ShareExport> share;
    std::shared_ptr<sourcestest::RecordingContentActions> contents;
};

} // namespace

// Goes through a table of sources, opening one sheet for each and comparing the whole list of
// sections, then the rows within them. The end checks the export row of a sheet that has no
// source.
TEST_F(ShareSheetsTest, NotebookSheetRowsBySource)
{
    // `sections` is the expected order from top to bottom; `exportIds` and `exportTitles` run in
    // parallel. `local` picks the device-only notebook instead of the one on the server.
    struct Case {
        const char* name;
        const char* source; // none: the notebook has no source
        bool local;
        QStringList sections;
        QStringList exportIds;
        QStringList exportTitles;
    };
    // The web section has the same two rows wherever it shows, so they are kept out of the table.
    const QStringList web { "share_notebook", "anyone_can_access_web_link" };
    // The row `share_transcript` stays the same while its title follows the source: "Original
    // files" for text, web or no source, "Transcript" for audio and YouTube. Audio adds a row of
    // its own, a PDF swaps the row for the file, and an image loses the publish section but gains
    // one for adding images.
    const QList<Case> cases {
        { "text", R"({"id":1,"nid":61,"type":"text2","content":"x"})", false, { "web", "publish", "export" },
            { "share_notebook", "share_transcript" }, { "Full notebook", "Original files" } },
        { "web", R"({"id":2,"nid":61,"type":"web","content":"x"})", false, { "web", "publish", "export" },
            { "share_notebook", "share_transcript" }, { "Full notebook", "Original files" } },
        { "audio", R"({"id":3,"nid":61,"type":"audio2"})", false, { "web", "publish", "export" },
            { "share_notebook", "share_transcript", "export_audio" }, { "Full notebook", "Transcript", "Audio" } },
        { "youtube", R"({"id":4,"nid":61,"type":"youtube2"})", false, { "web", "publish", "export" },
            { "share_notebook", "share_transcript" }, { "Full notebook", "Transcript" } },
        { "pdf file", R"({"id":5,"nid":61,"type":"pdf2","payload":{"remote_url":"a.pdf"}})", false,
            { "web", "publish", "export" }, { "share_notebook", "share_pdf_file" }, { "Full notebook", "PDF file" } },
        { "image", R"({"id":6,"nid":61,"type":"image","source_images":[{"url":"a"},{"url":"b"},{"url":"c"}]})", false,
            { "web", "export", "add" }, { "share_notebook", "share_image" }, { "Full notebook", "Image" } },
        { "none", nullptr, false, { "web", "publish", "export" }, { "share_notebook", "share_transcript" },
            { "Full notebook", "Original files" } },
        { "local", R"({"id":8,"nid":61,"type":"text2"})", true, { "export" }, { "share_notebook", "share_transcript" },
            { "Full notebook", "Original files" } },
    };
    NotebookModel model = serverNotebook(61);
    // Marks the notebook as shared from the start. The next test leaves this out and sees the
    // opening itself send a PUT that turns sharing on.
    model.share_stat = 1;
    // A local-only notebook lives in the store alone.
    NotebookModel local = notebook(-610, QStringLiteral("Local"));
    local.is_local = true;
    // What the store gives back replaces the model passed in, so the sheet is opened with the
    // notebook as stored.
    local = await(provider->addToLocal(local));
    for (const Case& c : cases) {
        const NotebookModel shown = c.local ? local : model;
        std::optional<SourceModel> source;
        if (c.source)
            source = SourceModel::fromJson(Json::parse(c.source));
        NotebookShareSheet* sheet = openNotebookSheet(shown, source);
        ASSERT_NE(sheet, nullptr) << c.name;
        QStringList names;
        for (const NotebookShareSheet::Section& section : sheet->sections())
            names.append(section.name);
        EXPECT_EQ(names, c.sections) << c.name;
        // These checks run just for sections that are present; that none is missing or extra is
        // settled by the comparison of names above.
        for (const NotebookShareSheet::Section& section : sheet->sections()) {
            if (section.name == QLatin1String("web")) {
                EXPECT_EQ(section.ids, web) << c.name;
            }
            if (section.name == QLatin1String("publish")) {
                EXPECT_EQ(section.heading, QStringLiteral("Publish")) << c.name;
                EXPECT_EQ(section.ids, QStringList({ "brainrot", "podcast", "slide", "image" })) << c.name;
            }
            if (section.name == QLatin1String("export")) {
                // The local notebook has the export section alone, and it then goes without a
                // heading.
                EXPECT_EQ(section.heading, c.local ? QString() : QStringLiteral("Export")) << c.name;
                EXPECT_EQ(section.ids, c.exportIds) << c.name;
                EXPECT_EQ(section.titles, c.exportTitles) << c.name;
            }
            if (section.name == QLatin1String("add")) {
                // The image source lists three images, which gives the 3 in the title against a
                // limit of 10.
                EXPECT_EQ(section.titles, QStringList { "Add image (3/10)" }) << c.name;
            }
        }
        // The sheet has to be gone before the next round, or the wait for the top sheet could be
        // met by this one and check it against the wrong case.
        WRoute::close(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    }
    // A sheet without a source opens nothing from its export rows.
    NotebookShareSheet* bare = openNotebookSheet(model, std::nullopt);
    // The id `share_notebook` is used in both the web and the export section, so the section has
    // to be named to reach the right row.
    tap(bare->tile(QStringLiteral("share_notebook"), QStringLiteral("export")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    // Moves well past the 200 ms after which other sheets come back, so a sheet opened with a
    // delay would show in the count below.
    WUiClock::instance().advance(500);
    EXPECT_EQ(routes(), 1);
}

// The PUT requests mark the steps: the first comes from opening the sheet, the second from the
// switch. Each is checked together with the store and with what the switch shows.
TEST_F(ShareSheetsTest, FirstOpeningSharesAndTheSwitchFollowsTheStore)
{
    const NotebookModel model = serverNotebook(62);
    NotebookShareSheet* sheet = openNotebookSheet(model, std::nullopt);
    ASSERT_NE(sheet, nullptr);
    // Reads the server's log anew on every call, so it can be polled, and the indexes stay put: 0
    // is the opening, 1 the switching off.
    const auto puts = [&] { return server.requests(QStringLiteral("/rest/zub_notebook/62"), QStringLiteral("PUT")); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts().size() == 1; }));
    EXPECT_EQ(puts().at(0).json.at("share_stat"), 1);
    // The notebook keeps its update time.
    EXPECT_EQ(puts().at(0).json.value("updated_time", Json()), model.toJson().value("updated_time", Json()));
    EXPECT_EQ(provider->getLatest(model).updated_time, model.updated_time);
    // The switch is fetched again in each poll and checked for null, so the wait holds even while
    // the sheet has none to show.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->accessSwitch() && sheet->accessSwitch()->value(); }));

    tap(sheet->accessSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts().size() == 2; }));
    EXPECT_EQ(puts().at(1).json.at("share_stat"), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->accessSwitch() && !sheet->accessSwitch()->value(); }));
    EXPECT_EQ(provider->getLatest(model).share_stat, 0);

    // Copying twice puts the link on the clipboard and counts once; the row shares it.
    const QString link = NotebookModelExtension::getShareLink(provider->getLatest(model));
    tap(sheet->copyLinkButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::clipboard()->text() == link; }));
    tap(sheet->copyLinkButton());
    tap(sheet->tile(QStringLiteral("share_notebook"), QStringLiteral("web")));
    // The share tap comes after both copy taps. Waiting for its event and draining gives a second
    // copy event the chance to arrive before the counts are read, since a count taken too early
    // would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return trackTypes().contains(QStringLiteral("nb_web_share")); }));
    kittest::drainEvents();
    EXPECT_EQ(trackTypes().count(QStringLiteral("nb_web_copy")), 1);
    EXPECT_EQ(trackTypes().count(QStringLiteral("nb_web_share")), 1);
}

// Each round opens a sheet, taps one publish row and checks three things: the kind handed to the
// outputs, the notebook it was asked for, and that the sheet has left.
TEST_F(ShareSheetsTest, APublishRowClosesTheSheetAndPublishesItsKind)
{
    NotebookModel model = serverNotebook(63, QStringLiteral("Talks"));
    model.share_stat = 1;
    SourceModel long_ = SourceModel::fromJson(Json::parse(R"({"id":630,"nid":63,"type":"text2"})"));
    // Twenty characters forty times over make 800 characters of content. The source goes into the
    // store because the sheets below are opened without one.
    long_.content = QStringLiteral("A talk about plans. ").repeated(40);
    await(sources->addToLocal(long_));
    // The row's id is not the name of the kind: the row `image` publishes an infographic, while
    // `podcast` keeps its name.
    for (const auto& [id, kind] :
        { std::pair { "image", OutputKind::infographic }, std::pair { "podcast", OutputKind::podcast } }) {
        // Emptied for each round, so that the wait and `first()` below speak of this round's tap
        // and not of the one before.
        outputs->published.clear();
        NotebookShareSheet* sheet = openNotebookSheet(model, std::nullopt);
        ASSERT_NE(sheet, nullptr);
        tap(sheet->tile(QString::fromLatin1(id), QStringLiteral("publish")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !outputs->published.isEmpty(); })) << id;
        EXPECT_EQ(outputs->published.first(), std::pair(model.id, std::optional(kind))) << id;
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<NotebookShareSheet>() == nullptr; }));
        // The result is not asserted. The wait gives other routes time to leave before the next
        // round opens its sheet.
        testsupport::waitUntil([&] { return routes() == 1; });
    }
}

// Follows the compact sheet through its three ways out: a plain tap keeps it open, a dismissed
// options step brings it back after a delay, and a continued options step ends it.
TEST_F(ShareSheetsTest, FullNotebookTilesAndTheirOptionsStep)
{
    NotebookModel model = serverNotebook(64, QStringLiteral("Plan"));
    model.share_stat = 1;
    const SourceModel source = addSource(R"({"id":640,"nid":64,"type":"text2","content":"Body"})");
    // The export row opens the compact sheet.
    NotebookShareSheet* big = openNotebookSheet(model, source);
    tap(big->tile(QStringLiteral("share_notebook"), QStringLiteral("export")));
    NotebookShareSheet2* sheet = waitTop<NotebookShareSheet2>();
    ASSERT_NE(sheet, nullptr);
    // The taps below go by index, so the count is asserted first; the ids that follow then fix
    // which index is which: 0 text, 1 PDF, 2 print.
    ASSERT_EQ(sheet->tiles().size(), 3);
    QStringList ids;
    for (TShareTile* tile : sheet->tiles())
        ids.append(tile->item().id);
    EXPECT_EQ(ids, QStringList({ "share_text", "pdf", "print" }));

    // Taps: no timestamps, watermark on; the sheet stays.
    tap(sheet->tiles().at(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return trackTypes().contains(QStringLiteral("nb_text_share")); }));
    EXPECT_EQ(trackPayload(QStringLiteral("nb_text_share")),
        (Json { { "notebook_id", 64 }, { "timestamp", false }, { "watermark", true } }));
    ASSERT_FALSE(shareSheet->requests.empty());
    EXPECT_TRUE(shareSheet->requests.back().text.value_or("").startsWith(QStringLiteral("Made with Ostrel")));
    tap(sheet->tiles().at(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return printer->jobs.size() == 1; }));
    // Nothing is rendered in this test, but the request is still noted on its way, and that is
    // where the watermark of the print job can be read.
    EXPECT_TRUE(share->shared.last().withWatermark);

    // More on PDF: the options step offers the watermark only; dismissed, the sheet is back
    // after 200 ms.
    tapMore(sheet->tiles().at(1));
    TranscriptSheet* options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList { "sheet.share.with_watermark" });
    // The options step takes the place of the share sheet instead of lying over it, so the sheet
    // has to be opened again afterwards.
    EXPECT_EQ(top<NotebookShareSheet2>(), nullptr);
    tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    // Pins the delay to the millisecond: at 199 the sheet is still away, and one more reaches 200.
    // The wait above does not move the clock, so the count starts at the dismissal.
    WUiClock::instance().advance(199);
    EXPECT_EQ(top<NotebookShareSheet2>(), nullptr);
    WUiClock::instance().advance(1);
    // The sheet that returns is fetched again, since the earlier pointer belongs to the one that
    // left; tapping through that would reach the wrong widget.
    sheet = waitTop<NotebookShareSheet2>();
    ASSERT_NE(sheet, nullptr);

    // More on text, watermark off: the text carries timestamps and no header.
    tapMore(sheet->tiles().at(0));
    options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    // One tap turns the watermark from on to off. The timestamp comes out true in the payload
    // below without a tap on a row for it, whereas the plain tap on the same tile sent false.
    tap(options->rows().at(0));
    tap(options->continueButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return trackTypes().count(QStringLiteral("nb_text_share")) == 2; }));
    // Read from the last event because `trackPayload` would find the first one of this type, sent
    // by the plain tap.
    EXPECT_EQ(tracks().last().json.at("payload"),
        (Json { { "notebook_id", 64 }, { "timestamp", true }, { "watermark", false } }));
    EXPECT_FALSE(shareSheet->requests.back().text.value_or("").contains(QStringLiteral("Made with Ostrel")));
    // After continuing, the sheet must stay away, so the clock goes well beyond the 200 ms at
    // which a dismissed step would have brought it back.
    WUiClock::instance().advance(500);
    EXPECT_EQ(top<NotebookShareSheet2>(), nullptr);
}

TEST_F(ShareSheetsTest, TheFullNotebookPdfTileSharesAPdf)
{
    // Lets `convertAndShare` go on past the note to the base class, so that a file reaches the
    // share request.
    share->render = true;
    NotebookModel model = serverNotebook(65, QStringLiteral("Plan"));
    const SourceModel source = addSource(R"({"id":650,"nid":65,"type":"text2","content":"Body"})");
    // Opens the compact sheet directly, without going through the export row of the larger one.
    spawn(ShareSheetOpeners::showFullNotebookShareSheet(host, model, source), QStringLiteral("test"));
    NotebookShareSheet2* sheet = waitTop<NotebookShareSheet2>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->tiles().at(1));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Producing the file may hang on work queued on the kit's clock, so every poll gives
            // that clock a turn. The limit of 60000 makes room for the time this takes.
            WUiClock::instance().advance(0);
            return !shareSheet->requests.empty();
        },
        60000));
    // `value(0)` gives an empty string when no file was shared, so the check of the ending fails
    // cleanly instead of reading past the list.
    const QString file = shareSheet->requests.front().files.value(0);
    EXPECT_TRUE(file.endsWith(QStringLiteral(".pdf")));
    QFile shared(file);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    // The bytes `%PDF-` open every PDF file, so the name's ending is not taken on trust.
    EXPECT_TRUE(shared.readAll().startsWith("%PDF-"));
}

TEST_F(ShareSheetsTest, TranscriptSheetTilesAndTheCopyTilesOptions)
{
    NotebookModel model = serverNotebook(66, QStringLiteral("Call"));
    // The second line starts at 3 seconds, which a timestamp would show as 00:03. The check on the
    // exported markdown looks for that text to prove the times were left out.
    const SourceModel audio = addSource(
        R"({"id":660,"nid":66,"type":"audio2","audio_transcript":[{"start":0,"content":"Hello"},{"start":3,"content":"world"}]})");
    const SourceModel text
        = SourceModel::fromJson(Json::parse(R"({"id":661,"nid":66,"type":"text2","content":"Notes"})"));
    const auto open = [&](const SourceModel& source) {
        spawn(ShareSheetOpeners::showTranscriptShareSheet(host, model, source), QStringLiteral("test"));
        return waitTop<TranscriptShareSheet>();
    };
    TranscriptShareSheet* sheet = open(text);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("Original files"));
    // Closed and waited for, so that the next `open` cannot pick up this sheet, which is of the
    // same type.
    WRoute::close(sheet);
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    sheet = open(audio);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("Transcript"));
    QStringList titles;
    for (TShareTile* tile : sheet->tiles())
        titles.append(tile->item().title);
    EXPECT_EQ(titles, QStringList({ "Share", "Copy", "Export as PDF", "Print" }));

    // Share and copy run with no timestamps and the watermark; the sheet stays open.
    tap(sheet->tiles().at(0));
    tap(sheet->tiles().at(1));
    // Each line names the action and the source's id, with `ts` for timestamps and `wm` for the
    // watermark. So "share 660 nb=66 ts=0 wm=1" is source 660 of notebook 66, no times, watermark
    // on.
    EXPECT_EQ(contents->calls, QStringList({ "share 660 nb=66 ts=0 wm=1", "copy 660 ts=0 wm=1" }));
    EXPECT_EQ(top<TranscriptShareSheet>(), sheet);
    tap(sheet->tiles().at(2));
    // The two taps before this went to the content actions, so the PDF tile's request is the first
    // one noted by the export services.
    ASSERT_TRUE(testsupport::waitUntil([&] { return share->shared.size() == 1; }));
    EXPECT_FALSE(share->shared.last().markdown.contains(QStringLiteral("00:03")));
    EXPECT_TRUE(share->shared.last().withWatermark);

    // The print tile's options offer the watermark only.
    tapMore(sheet->tiles().at(3));
    TranscriptSheet* options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList { "sheet.share.with_watermark" });
    tapBarrier();
    WUiClock::instance().advance(200);
    sheet = waitTop<TranscriptShareSheet>();
    ASSERT_NE(sheet, nullptr);

    // The copy tile's options: dismissed, the sheet comes back after 200 ms; continued with
    // timestamps, it copies and does not.
    tapMore(sheet->tiles().at(1));
    options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_timestamp", "sheet.share.with_watermark" }));
    tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    WUiClock::instance().advance(199);
    EXPECT_EQ(routes(), 1);
    WUiClock::instance().advance(1);
    sheet = waitTop<TranscriptShareSheet>();
    ASSERT_NE(sheet, nullptr);
    tapMore(sheet->tiles().at(1));
    options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    // The first row is the timestamp, off by default, so one tap gives `ts=1`; the watermark row
    // is left alone and stays at `wm=1`.
    tap(options->rows().at(0));
    tap(options->continueButton());
    // The third call after the earlier share and copy; the dismissed options steps added none.
    ASSERT_TRUE(testsupport::waitUntil([&] { return contents->calls.size() == 3; }));
    EXPECT_EQ(contents->calls.last(), QStringLiteral("copy 660 ts=1 wm=1"));
    WUiClock::instance().advance(500);
    EXPECT_EQ(top<TranscriptShareSheet>(), nullptr);
}

// Runs the real copy in place of the recorder and checks both forms on the clipboard: the plain
// text keeps the markdown as written, the HTML has it rendered.
TEST_F(ShareSheetsTest, TheCopyTileCopiesTextAndHtml)
{
    SourceContentActions::setInstance(nullptr);
    NotebookModel model = serverNotebook(67);
    const SourceModel text = addSource(R"({"id":670,"nid":67,"type":"text2","content":"**Notes**"})");
    spawn(ShareSheetOpeners::showTranscriptShareSheet(host, model, text), QStringLiteral("test"));
    TranscriptShareSheet* sheet = waitTop<TranscriptShareSheet>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->tiles().at(1));
    // Waits for the HTML form, and checks the clipboard's data for null first because a clipboard
    // may have nothing to give.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasHtml();
    }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Made with Ostrel\n\n**Notes**"));
    const QString html = QApplication::clipboard()->mimeData()->html();
    // The tag is matched without its closing bracket, so attributes on it do not matter.
    EXPECT_TRUE(html.contains(QStringLiteral("<strong")) && html.contains(QStringLiteral("Notes")))
        << html.toStdString();
    EXPECT_EQ(top<TranscriptShareSheet>(), sheet);
}

namespace {

// Adds a live audio source to the share sheet fixture. Its tests compare three places that have to
// agree on whether sharing is on: the sheet, the stored source and the transcript object uploaded
// to the server.
class LiveShareSheetTest : public ShareSheetsTest {
protected:
    // `sharable` has three states: no value means nobody has chosen yet, and true or false is a
    // choice already made. The stored source is returned, since the sheet and the later lookups go
    // by its key.
    SourceModel live(std::optional<bool> sharable)
    {
        SourceModel source = SourceModel::fromJson(Json::parse(
            R"({"id":690,"uid":7,"nid":69,"type":"audio2","title":"Standup","payload":{"is_live":true},
                "audio_transcript":[{"start":0,"content":"Hello"}]})"));
        source.payload->sharable = sharable;
        return await(sources->addToLocal(source));
    }
    // Built through the registered export services, so the sheet is the one the app would get from
    // them.
    LiveTranscriptShareSheet* open(const SourceModel& source)
    {
        QWidget* sheet = Services::get<ExportServices>().buildLiveTranscriptShareSheet(source, nullptr);
        spawn(ShareSheetOpeners::showShareSheet(host, sheet), QStringLiteral("test"));
        return waitTop<LiveTranscriptShareSheet>();
    }
    // Looks the source up in the store each time, so it can be polled. No value covers a missing
    // source, a missing payload and an unmade choice alike; comparing it with true or false then
    // gives false.
    std::optional<bool> storedSharable(const SourceModel& source)
    {
        const std::optional<SourceModel> latest = await(sources->getLatestItemByKey(SourceProvider::getKey(source)));
        return latest && latest->payload ? latest->payload->sharable : std::nullopt;
    }
    // The object is named by the share identifier, which here comes from owner 7 and source 690,
    // so it can be looked up without reading the sheet.
    QString objectKey(const SourceModel& source) const
    {
        return QStringLiteral("app/web/link_transcript_sync/%1.json")
            .arg(SourceTraits::getRealtimeTranscriptShareId(source));
    }
    // Null while no overlay is up, which lets a test poll for the loading panel to appear.
    WCustomLoading* loading() const
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    }
};

} // namespace

// Opening a source with no choice made turns sharing on by itself, and that touches only the
// store. Switching off also uploads a last copy, and switching on again goes back to the store
// alone.
TEST_F(LiveShareSheetTest, OpeningSharesAndSwitchingOffPublishesAnEmptyFinalCopy)
{
    const SourceModel source = live(std::nullopt);
    LiveTranscriptShareSheet* sheet = open(source);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->shared());
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedSharable(source) == true; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);
    EXPECT_TRUE(sheet->sharingSwitch()->value());
    EXPECT_EQ(sheet->description(), wTr(Msg::sheetLiveTranscriptShareDesc));

    tap(sheet->sharingSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedSharable(source) == false; }));
    const std::optional<QByteArray> stored = server.object(objectKey(source));
    ASSERT_TRUE(stored);
    const Json document = Json::parse(stored->toStdString());
    // The final copy carries nothing of the source: the one transcript line becomes a total of 0,
    // and the title "Standup" is replaced by "Untitled".
    EXPECT_EQ(document["sharable"], false);
    EXPECT_EQ(document["isFinal"], true);
    EXPECT_EQ(document["totalRecords"], 0);
    EXPECT_EQ(document["title"], "Untitled");
    EXPECT_FALSE(sheet->shared());
    EXPECT_FALSE(sheet->sharingSwitch()->value());
    EXPECT_EQ(sheet->description(), wTr(Msg::sheetLiveTranscriptShareDesc2));

    // While off the tag still copies the link; the tile does nothing.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // On the row's icon, away from its controls.
    QWidget* body = sheet->tile()->body();
    // A point as far from the left edge as half the row's height, and halfway down. In a row 60
    // pixels high that is (30, 30).
    const QPoint icon(int(body->height() / 2), body->height() / 2);
    // The test click goes to the very widget it is given, so the child under the point is looked
    // up first and the point moved into its coordinates. With no child there the row's body takes
    // the click.
    QWidget* target = body->childAt(icon);
    QTest::mouseClick(target ? target : body, Qt::LeftButton, {}, target ? target->mapFrom(body, icon) : icon);
    kittest::drainEvents();
    kittest::drainEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    tap(sheet->copyTag());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::clipboard()->text() == sheet->link(); }));
    EXPECT_TRUE(sheet->link().contains(SourceTraits::getRealtimeTranscriptShareId(source)));

    // Switching on again uploads nothing here.
    const int uploads = server.count(QStringLiteral("/rest/zub_gcp_upload"));
    tap(sheet->sharingSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedSharable(source) == true; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), uploads);
}

// Two ways for the switching off to fall through: the server refuses the upload, or the user
// cancels while it is pending. In both, the store and the sheet have to stay at shared, so the
// upload must succeed before the choice is saved.
TEST_F(LiveShareSheetTest, AFailedOrCancelledSwitchOffKeepsItShared)
{
    const SourceModel source = live(true);
    LiveTranscriptShareSheet* sheet = open(source);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->shared());

    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));
    tap(sheet->sharingSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/zub_gcp_upload")) == 1; }));
    // The overlay stays up until the failed upload has been dealt with, so its going away marks
    // the moment when the state can be checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !WLoadingUtils::isShowing(); }));
    kittest::drainEvents();
    EXPECT_TRUE(sheet->shared());
    EXPECT_TRUE(sheet->sharingSwitch()->value());
    EXPECT_EQ(storedSharable(source), true);

    // Takes the refusal away, so that the next upload meets the hold set up below.
    server.clearScripts();
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::hold());
    tap(sheet->sharingSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return loading() != nullptr; }));
    // The cancel button is offered at 3500 ms: at 3499 it is not there yet, and one more brings
    // it.
    WUiClock::instance().advance(3499);
    EXPECT_FALSE(loading()->isCancelOffered());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(loading()->isCancelOffered());
    loading()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !WLoadingUtils::isShowing(); }));
    kittest::drainEvents();
    // The held answer arrives after the cancelling. It must change nothing any more, which is why
    // the state is checked once it has been let through.
    server.releaseHeld();
    kittest::drainEvents();
    EXPECT_TRUE(sheet->shared());
    EXPECT_EQ(storedSharable(source), true);
}

// The identifier encodes two numbers, the owner and the source. A missing owner counts as -1; a
// missing source id falls back to the notebook's id, and to -1 when that is missing too.
TEST_F(LiveShareSheetTest, TheShareIdentifierTakesTheOwnerAndTheSourceOrNotebook)
{
    struct Case {
        std::optional<qint64> uid;
        std::optional<qint64> id;
        std::optional<qint64> nid;
        qint64 first;
        qint64 second;
    };
    // With owner 7, no source id and notebook 69 the pair is (7, 69); with neither id it is (7,
    // -1). When both ids are set, 690 wins over 69.
    const Case cases[] = { { 7, 690, 69, 7, 690 }, { std::nullopt, 690, 69, -1, 690 }, { 7, std::nullopt, 69, 7, 69 },
        { 7, std::nullopt, std::nullopt, 7, -1 } };
    for (const Case& c : cases) {
        SourceModel source;
        source.uid = c.uid;
        source.id = c.id;
        source.nid = c.nid;
        EXPECT_EQ(
            SourceTraits::getRealtimeTranscriptShareId(source), WCryptoUtils::instance().wEncode(c.first, c.second));
        EXPECT_TRUE(SourceTraits::getRealtimeTranscriptShareLink(source).contains(
            WCryptoUtils::instance().wEncode(c.first, c.second)));
    }
}

// First checks the rows for each source without opening a sheet, then opens the audio sheet three
// times: tapped, continued through the options, and dismissed.
TEST_F(ShareSheetsTest, SourceShareSheetChoicesAndOptions)
{
    struct Case {
        const char* source;
        QStringList ids;
        QStringList titles;
        QList<bool> more;
    };
    // The options control goes with the rows that deal in transcripts, so text has none, and
    // neither does exporting audio. An image source offers nothing but adding more images.
    const QList<Case> cases {
        { R"({"id":1,"type":"text2","content":"x"})", { "share", "copy" }, { "Share text", "Copy text" },
            { false, false } },
        { R"({"id":2,"type":"audio2"})", { "share", "copy", "export_audio" },
            { "Share transcript", "Copy transcript", "Export audio" }, { true, true, false } },
        { R"({"id":3,"type":"youtube2"})", { "share", "copy" }, { "Share transcript", "Copy transcript" },
            { true, true } },
        { R"({"id":4,"type":"image","source_images":[{"url":"a"},{"url":"b"},{"url":"c"}]})", { "add" },
            { "Add image (3/10)" }, { false } },
    };
    for (const Case& c : cases) {
        QStringList ids;
        QStringList titles;
        QList<bool> more;
        for (const CommonShareItem& item : ShareSheet::itemsFor(SourceModel::fromJson(Json::parse(c.source)))) {
            ids.append(item.id);
            titles.append(item.title);
            more.append(item.showMore);
        }
        EXPECT_EQ(ids, c.ids) << c.source;
        EXPECT_EQ(titles, c.titles) << c.source;
        EXPECT_EQ(more, c.more) << c.source;
    }

    // A tap delivers the defaults and closes; "more" asks the options and delivers them.
    QList<TranscriptSheetResult> chosen;
    // The audio case is used because its first two rows have the options control.
    const SourceModel audio = SourceModel::fromJson(Json::parse(cases.at(1).source));
    const auto openSheet = [&] {
        // The callback adds to `chosen` by reference, so the list gathers the choices of all the
        // sheets opened here and its size shows whether a sheet delivered anything.
        auto* sheet = new ShareSheet([&](const TranscriptSheetResult& choice) { chosen.append(choice); }, audio);
        spawn(ShareSheetOpeners::showShareSheet(host, sheet), QStringLiteral("test"));
        return waitTop<ShareSheet>();
    };
    ShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheet()->title(), QStringLiteral("Share"));
    tap(sheet->sheet()->tiles().at(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    ASSERT_EQ(chosen.size(), 1);
    // After the id come the timestamp, off by default, and the watermark, on by default.
    EXPECT_EQ(chosen.at(0), (TranscriptSheetResult { "share", false, true, true }));

    sheet = openSheet();
    testsupport::tapCentre(sheet->sheet()->moreControls().at(1));
    TranscriptSheet* options = waitTop<TranscriptSheet>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_timestamp", "sheet.share.with_watermark" }));
    // Both rows are tapped, so both defaults turn round: timestamps go on and the watermark goes
    // off, as the delivered choice shows.
    tap(options->rows().at(0));
    tap(options->rows().at(1));
    tap(options->continueButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.at(1), (TranscriptSheetResult { "copy", true, false, true }));

    // Dismissed, nothing is delivered.
    sheet = openSheet();
    testsupport::tapCentre(sheet->sheet()->moreControls().at(0));
    ASSERT_NE(waitTop<TranscriptSheet>(), nullptr);
    tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
    // Still the two choices from before: leaving the options step without continuing calls
    // nothing.
    EXPECT_EQ(chosen.size(), 2);
}

// The details page's choice reaches the copy action whole: with the watermark off the copied
// text has no header.
TEST_F(ShareSheetsTest, WatermarkOffCopiesWithoutTheHeader)
{
    // Without the recorder the action writes to the clipboard, which is what this test reads.
    SourceContentActions::setInstance(nullptr);
    NotebookModel model = serverNotebook(70);
    const SourceModel text = addSource(R"({"id":700,"nid":70,"type":"text2","content":"Notes"})");
    SourceUtils::handleSourceDetailsAction(host, text, model, { "copy", false, false, true });
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::clipboard()->text() == QStringLiteral("Notes"); }));
    // The same call with just the watermark turned on; the expected text differs from the one
    // already on the clipboard, so the wait cannot be met by the earlier copy.
    SourceUtils::handleSourceDetailsAction(host, text, model, { "copy", false, true, true });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QApplication::clipboard()->text() == QStringLiteral("Made with Ostrel\n\nNotes"); }));
}

namespace {

// Loads nothing and drops what it is asked to save, so the dark mode set for the pictures neither
// depends on a stored choice nor leaves one behind.
class ShareSnapModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Every text of `view` is shown whole: no line cut with an ellipsis, nothing left out.
void expectNoCutText(QWidget* view, const QString& name)
{
    for (WText* text : view->findChildren<WText*>()) {
        if (!text->isVisible() || text->text().isEmpty())
            continue;
        // Cutting is looked for in two ways: the layout at the text's present width, and below it
        // the lines as drawn. The second also fails for a text that itself ends in an ellipsis
        // character, so such a text cannot be used on these sheets.
        EXPECT_FALSE(text->linesAt(text->width()).truncated)
            << name.toStdString() << ": " << text->text().toStdString();
        for (const QString& line : text->drawnLines())
            EXPECT_FALSE(line.endsWith(QChar(0x2026))) << name.toStdString() << ": " << line.toStdString();
    }
}

// The rows of every group start at one x and end inside the sheet; trailing controls sit at the
// row's end.
void expectRowsInside(QWidget* sheet, const QString& name)
{
    const QRect area(QPoint(), sheet->size());
    // Set by the first visible section; the later ones are compared with it, so no fixed margin is
    // written into the test.
    std::optional<int> left;
    for (OptionsSection* section : sheet->findChildren<OptionsSection*>()) {
        if (!section->isVisible())
            continue;
        const QRect box(section->mapTo(sheet, QPoint()), section->size());
        EXPECT_GE(box.left(), area.left()) << name.toStdString();
        // Both right edges are the last pixel inside, as QRect counts them, so a section exactly
        // as wide as the sheet still passes.
        EXPECT_LE(box.right(), area.right()) << name.toStdString();
        if (!left)
            left = box.left();
        EXPECT_EQ(box.left(), *left) << name.toStdString();
        // Catches a section that starts in the right place but has shrunk to less than half of the
        // sheet.
        EXPECT_GT(box.width(), sheet->width() / 2) << name.toStdString();
    }
    for (TShareTile* tile : sheet->findChildren<TShareTile*>()) {
        if (!tile->isVisible())
            continue;
        if (QWidget* more = tile->moreControl()) {
            // The control's right end in the tile's coordinates. In a tile 300 pixels wide it has
            // to lie at 276 or beyond.
            const int end = more->mapTo(tile, QPoint(more->width(), 0)).x();
            EXPECT_GE(end, tile->width() - 24) << name.toStdString() << " " << tile->item().id.toStdString();
        }
    }
}

} // namespace

// Opens every kind of share sheet in light and then in dark mode, writes a picture of each, and
// checks the layout by measuring it, so that cut texts and stray rows fail without anyone looking
// at the pictures.
TEST_F(ShareSheetsTest, Snapshots)
{
    NotebookModel model = serverNotebook(80, QStringLiteral("Weekly review"));
    // The toggled notebook that comes back replaces the model, so the sheets below open with its
    // state after the change.
    model = await(NotebookUtils::handleToggleNotebookWebSharable(host, model));
    NotebookModel local = notebook(-800, QStringLiteral("On this device"));
    local.is_local = true;
    local = await(provider->addToLocal(local));
    const SourceModel text = addSource(R"({"id":801,"nid":80,"type":"text2","content":"Notes"})");
    const SourceModel audio = SourceModel::fromJson(
        Json::parse(R"({"id":802,"nid":80,"type":"audio2","audio_transcript":[{"start":0,"content":"Hello"}]})"));
    const SourceModel image = SourceModel::fromJson(
        Json::parse(R"({"id":803,"nid":80,"type":"image","source_images":[{"url":"a"},{"url":"b"},{"url":"c"}]})"));
    SourceModel liveOn = SourceModel::fromJson(
        Json::parse(R"({"id":804,"uid":7,"nid":80,"type":"audio2","payload":{"is_live":true,"sharable":true}})"));
    SourceModel liveOff = liveOn;
    // An id of its own, so that the two live sources are kept apart in the store and in the
    // identifiers made from them.
    liveOff.id = 805;
    liveOff.payload->sharable = false;
    await(sources->addToLocal(liveOn));
    await(sources->addToLocal(liveOff));

    // The opening is kept as a function because each sheet is needed twice, once per mode, and a
    // widget made up front could serve just one of them.
    struct Snap {
        QString name;
        std::function<void()> open;
    };
    // The functions refer to the models above by reference, so they may run only while this test's
    // body does. Sheets made with `new` are created inside them, after the mode has been set.
    const QList<Snap> snaps {
        { "notebook_text", [&] { spawn(ShareSheetOpeners::showNotebookShareSheet(host, model, text), "snap"); } },
        { "notebook_audio", [&] { spawn(ShareSheetOpeners::showNotebookShareSheet(host, model, audio), "snap"); } },
        { "notebook_image", [&] { spawn(ShareSheetOpeners::showNotebookShareSheet(host, model, image), "snap"); } },
        { "notebook_local", [&] { spawn(ShareSheetOpeners::showNotebookShareSheet(host, local, text), "snap"); } },
        { "full_notebook", [&] { spawn(ShareSheetOpeners::showFullNotebookShareSheet(host, model, text), "snap"); } },
        { "transcript", [&] { spawn(ShareSheetOpeners::showTranscriptShareSheet(host, model, audio), "snap"); } },
        { "live_on",
            [&] { spawn(ShareSheetOpeners::showShareSheet(host, new LiveTranscriptShareSheet(liveOn)), "snap"); } },
        { "live_off",
            [&] { spawn(ShareSheetOpeners::showShareSheet(host, new LiveTranscriptShareSheet(liveOff)), "snap"); } },
        { "source_text", [&] { spawn(ShareSheetOpeners::showShareSheet(host, new ShareSheet({}, text)), "snap"); } },
        { "source_audio", [&] { spawn(ShareSheetOpeners::showShareSheet(host, new ShareSheet({}, audio)), "snap"); } },
        { "source_image", [&] { spawn(ShareSheetOpeners::showShareSheet(host, new ShareSheet({}, image)), "snap"); } },
    };
    for (const bool dark : { false, true }) {
        // Lives for one round of the loop: empty in the light one, and holding the dark mode until
        // all sheets of the dark one have been drawn.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<ShareSnapModeStore>());
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (const Snap& snap : snaps) {
            snap.open();
            ASSERT_TRUE(testsupport::waitUntil([&] {
                WUiClock::instance().advance(0);
                return routes() == 2;
            })) << snap.name.toStdString();
            // The route being there does not mean the sheet has been laid out; a few rounds of
            // events come before the picture and the measuring.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            QWidget* sheet = nav->currentRoute()->view();
            testsupport::writeSnapshot(root, QStringLiteral("share_") + snap.name + suffix);
            expectNoCutText(sheet, snap.name);
            expectRowsInside(sheet, snap.name);
            // Groups lie on the card colour in light mode, on a veil over the sheet in dark mode.
            EXPECT_EQ(
                OptionsSection::fillColor(), dark ? myColorTheme().text.withOpacity(0.06) : myColorTheme().neutral9);
            // The icon for adding images is a different character in each mode, so it is checked
            // here where both are shown.
            if (snap.name == QLatin1String("notebook_image")) {
                auto* shown = qobject_cast<NotebookShareSheet*>(sheet);
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(
                    shown->tile(QStringLiteral("add"))->item().icon, dark ? QStringLiteral("＋") : QStringLiteral("➕"));
            }
            if (snap.name.startsWith(QLatin1String("live_"))) {
                auto* shown = qobject_cast<LiveTranscriptShareSheet*>(sheet);
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->sharingSwitch()->value(), snap.name == QLatin1String("live_on"));
                // The switch ends the row; the tag sits beside the title.
                const QRect row(shown->tile()->mapTo(sheet, QPoint()), shown->tile()->size());
                const QRect toggle(shown->sharingSwitch()->mapTo(sheet, QPoint()), shown->sharingSwitch()->size());
                // The switch has to end within 24 pixels of the row's right edge, the same
                // allowance as for the options controls.
                EXPECT_GE(toggle.right(), row.right() - 24);
                const QRect tag(shown->copyTag()->mapTo(sheet, QPoint()), shown->copyTag()->size());
                EXPECT_LT(tag.right(), toggle.left());
            }
            nav->pop();
            // Back to the page alone before the next sheet opens; otherwise its wait for two
            // routes would be met by the sheet that is leaving.
            ASSERT_TRUE(testsupport::waitUntil([&] { return routes() == 1; }));
            kittest::drainEvents();
        }
    }
}
