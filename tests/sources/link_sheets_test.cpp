// The video-link and web-page sheets against the stand-in server: links, clipboard, page read,
// file links, cancel and their looks.
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "sources/sheets/link_url_sheets.h"

#include "data/net/download/google_drive_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/views/speaker_sheet.h"
#include "sources/web/web_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include "support/navigator_taps.h"
#include "source_views_fixture.h"
#include "wizard_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

using namespace sourcestest;
using testserver::LoggedRequest;
using testserver::Reply;
using testserver::Scripted;

// Drives the link and speaker sheets as a user would and checks what comes out of them. Each test
// opens a sheet on the fixture's navigator through open(), sets its field or the clipboard,
// submits, and then looks at the callback's list, the toasts, the server's request log or the
// route count. A route count of 2 means the sheet still lies over the page below it. File links
// take another path: the sheet closes first and then emits webpageNotebookRequested, which SetUp
// records in events and notebookRequested() waits for.
class LinkSheetsTest : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // Set for every test: the page test relies on a POST to /rest/zub_website, and the failure
        // test on there being none.
        mountConfig(Json { { "use_remote_website_summary", true } });
        // The emitter is a singleton that outlives the test, and the lambda captures this without
        // a context object. The connection is therefore kept and cut in TearDown, or a later
        // emission would call into a destroyed fixture.
        webpageWatch = QObject::connect(&WEventEmitterExtension::instance(),
            &WEventEmitterExtension::webpageNotebookRequested, [this](const Json& payload) {
                events.append(payload);
                // Counted inside the event, not afterwards, because the order is what matters: 1
                // here proves the sheet had left the navigator before the request went out.
                routesAtEvent = routeCount();
            });
    }
    void TearDown() override
    {
        QObject::disconnect(webpageWatch);
        // The Drive test points this singleton at the local server. Restoring it here, not at the
        // end of that test, also covers a test that returns early on a failed ASSERT.
        GoogleDriveUtils::instance().setDriveBaseUrl(QStringLiteral("https://drive.google.com"));
        WizardFixture::TearDown();
    }

    // Opens the sheet as the wizard does; the outcome completes when it closes.
    template <typename Sheet> Sheet* open(Sheet* sheet)
    {
        // Each call replaces closed, so it tells only about the sheet opened last.
        closed = testsupport::watch(WNavigatorUtils::showModalBottomSheet(nav, sheet));
        QApplication::processEvents();
        return sheet;
    }
    // Registers a GET reply for the path and returns the full address to type into a sheet. Body
    // and type are captured by value because the handler runs long after this call has returned.
    QString pageUrl(const QString& path, QByteArray body, QByteArray type = "text/html")
    {
        server.setHandler(QStringLiteral("GET"), path, [body, type](const LoggedRequest&) {
            return Reply::raw(body, type);
        });
        return server.baseUrl() + path;
    }
    // Moves the kit's clock past the sheet's closing wait until the notebook request arrives.
    bool notebookRequested(qsizetype count)
    {
        // The clock moves only while a timer is pending, 300 ms per poll, so timers started by
        // earlier ones get their turn too. The count is a total for the test: events is not
        // cleared between links, so a second link waits for 2.
        return testsupport::waitUntil([&] {
            if (WUiClock::instance().pendingCount() > 0)
                WUiClock::instance().advance(300);
            return events.size() >= count;
        });
    }

    std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariant>>> closed;
    QList<Json> events;
    // Stays -1 until the first event, a value no route count can have.
    int routesAtEvent = -1;
    QMetaObject::Connection webpageWatch;
};

TEST_F(LinkSheetsTest, VideoSheetLabelTypedAndPastedLinks)
{
    QList<YoutubeUrlData> submitted;
    auto* sheet = open(new YoutubeUrlSheet([&](const YoutubeUrlData& data) { submitted << data; }));
    QApplication::processEvents();
    EXPECT_EQ(sheet->window()->focusWidget(), sheet->field()); // the offscreen window is never active
    EXPECT_EQ(sheet->buttonLabel(), wTr(Msg::sheetYoutubePasteYourLink));
    // The label depends on whether the field is empty, not on whether the text is usable: a single
    // blank already switches it from pasting to continuing.
    sheet->field()->setText(QStringLiteral(" "));
    EXPECT_EQ(sheet->buttonLabel(), wTr(Msg::commonContinueBtnText));
    EXPECT_EQ(sheet->sheet()->button()->findChild<WText*>()->text(), wTr(Msg::commonContinueBtnText));
    sheet->field()->clear();
    EXPECT_EQ(sheet->sheet()->button()->findChild<WText*>()->text(), wTr(Msg::sheetYoutubePasteYourLink));

    // Typed with blanks around it: trimmed and accepted.
    sheet->field()->setText(QStringLiteral("  https://youtu.be/dQw4w9WgXcQ  "));
    // Once the task is done the callback has run, so the list can be read at once.
    await(sheet->submitTask());
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0].url, QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    EXPECT_EQ(submitted[0].id, QStringLiteral("dQw4w9WgXcQ"));
    EXPECT_EQ(submitted[0].toString(), QStringLiteral("YoutubeUrlData(url: https://youtu.be/dQw4w9WgXcQ, id: dQw4w9WgXcQ)"));

    // Pasted through the empty field: taken as read, so a trailing blank is refused.
    sheet->field()->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ "));
    await(sheet->submitTask());
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ "));
    EXPECT_TRUE(toastShown(wTr(Msg::sheetYoutubeInvalidYoutubeUrl)));
    EXPECT_EQ(submitted.size(), 1);

    // A clean pasted link goes through at once.
    sheet->field()->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    // One submit both fills the field from the clipboard and hands the link over. The website
    // sheet differs: there the first submit stops after filling the field.
    await(sheet->submitTask());
    ASSERT_EQ(submitted.size(), 2);
    EXPECT_EQ(submitted[1].url, QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));

    // Enter runs the same submit; a link without scheme is refused.
    sheet->field()->setText(QStringLiteral("youtu.be/dQw4w9WgXcQ"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The key press gives the test no task to await, so it polls for the toast.
    ASSERT_TRUE(testsupport::waitUntil([&] { return toastShown(wTr(Msg::sheetYoutubeInvalidYoutubeUrl)); }));
    EXPECT_EQ(submitted.size(), 2);
    // Two accepted links have not closed the sheet: submitting only calls the callback, and this
    // one just stores the data.
    EXPECT_EQ(routeCount(), 2);
}

TEST_F(LinkSheetsTest, WebAddressSchemeTable)
{
    const std::pair<const char*, const char*> cases[] = { { "x.com", "https://x.com" }, { "HTTP://x", "HTTP://x" },
        { "Https://x.com/a", "Https://x.com/a" }, { "httpbin.org", "httpbin.org" } };
    for (const auto& [typed, used] : cases)
        EXPECT_EQ(WebsiteUrlSheet::withScheme(QString::fromLatin1(typed)), QString::fromLatin1(used)) << typed;
    // The extension is taken from the path without regard to case, and the query is ignored.
    // "a.PDF?q=1" is a file, while "a.html?f=b.pdf" is a page although the whole address ends in
    // .pdf.
    EXPECT_TRUE(WebsiteUrlSheet::isFileLink(QStringLiteral("https://x.com/a.PDF?q=1")));
    EXPECT_FALSE(WebsiteUrlSheet::isFileLink(QStringLiteral("https://x.com/a.html?f=b.pdf")));
    // The result is the type sent with the notebook request. Bare file names work as well as full
    // addresses.
    EXPECT_EQ(WebsiteUrlSheet::fileSourceType(QStringLiteral("https://x.com/a.PDF?q=1")), QStringLiteral("pdf2"));
    EXPECT_EQ(WebsiteUrlSheet::fileSourceType(QStringLiteral("b.MP4")), QStringLiteral("uploaded_audio2"));
    EXPECT_EQ(WebsiteUrlSheet::fileSourceType(QStringLiteral("c.png")), QStringLiteral("image"));
    EXPECT_EQ(WebsiteUrlSheet::fileSourceType(QStringLiteral("d.txt")), QStringLiteral("text2"));
}

TEST_F(LinkSheetsTest, WebPageIsReadSummarisedAndHandedBack)
{
    QList<WebsiteMeta> submitted;
    auto* sheet = open(new WebsiteUrlSheet([&](const WebsiteMeta& meta) { submitted << meta; }));
    // The title is escaped twice. Decoding "&amp;amp;" once gives "&amp;" and only a second pass
    // gives "&", so the expected "Caf&e" fails if one pass is dropped.
    const QString url = pageUrl(QStringLiteral("/article"),
        "<html><head><title>Caf&amp;amp;e &#039;news&#039;</title><script>x()</script></head>"
        "<body><p>Hello <b>world</b></p></body></html>");
    sheet->field()->setText(url);
    await(sheet->submitTask());
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0].title, QStringLiteral("Caf&e 'news'"));
    EXPECT_EQ(submitted[0].url, url);
    // The summary's text replaces the page's (the stand-in strips the markup).
    EXPECT_TRUE(submitted[0].content.endsWith(QStringLiteral("Hello world"))) << submitted[0].content.toStdString();
    EXPECT_FALSE(submitted[0].content.contains(QLatin1Char('<')));
    // The page is fetched once; the summary request carries the text already read.
    EXPECT_EQ(server.count(QStringLiteral("/article"), QStringLiteral("GET")), 1);
    // What goes out for the summary is already cleaned up: the title decoded, the script tag gone
    // from the content.
    const LoggedRequest summary = server.last(QStringLiteral("/rest/zub_website"), QStringLiteral("POST"));
    EXPECT_EQ(summary.json["title"], "Caf&e 'news'");
    EXPECT_EQ(summary.json["url"], url.toStdString());
    EXPECT_EQ(summary.json["content"].get<std::string>().find("<script>"), std::string::npos);
}

TEST_F(LinkSheetsTest, WebPageFailuresToastAndKeepTheSheet)
{
    QList<WebsiteMeta> submitted;
    auto* sheet = open(new WebsiteUrlSheet([&](const WebsiteMeta& meta) { submitted << meta; }));
    // The reply arrives without error, but its type is application/json. The sheet refuses it
    // before the summary step, hence no request on /rest/zub_website.
    sheet->field()->setText(pageUrl(QStringLiteral("/data"), R"({"a":1})", "application/json"));
    await(sheet->submitTask());
    EXPECT_TRUE(toastShown(wTr(Msg::utilsWebInvalidWebsite)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_website")), 0);

    // Cancelled after 8 s on the kit's clock: the cancelled text, the sheet open with its text.
    const QString slow = pageUrl(QStringLiteral("/slow"), "<html></html>");
    // Holds the reply back so that the cancel, not the page, ends the task.
    server.script(QStringLiteral("/slow"), Scripted::delay(60000));
    sheet->field()->setText(slow);
    // Watched instead of awaited, since the test must press cancel while the task is still
    // running.
    auto running = testsupport::watch(sheet->submitTask());
    // Looks the spinner up afresh on each call and gives null while no panel is up, so it can
    // serve as the condition to wait on.
    auto loading = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return loading() != nullptr; }));
    // Checks both sides of the limit: no cancel at 7999 ms, cancel at 8000 ms. The clock moves
    // only after the spinner is up, so that the whole time counts against it.
    WUiClock::instance().advance(7999);
    EXPECT_FALSE(loading()->isCancelOffered());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(loading()->isCancelOffered());
    loading()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running->done; }));
    EXPECT_TRUE(toastShown(wTr(Msg::commonCancelled)));
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(routeCount(), 2);
    EXPECT_EQ(sheet->field()->text(), slow);
}

TEST_F(LinkSheetsTest, EmptyFieldTakesTheClipboardAndStops)
{
    // The first submit on an empty field only copies the clipboard into it, with no scheme added.
    // There is no overlay, no request and no callback until the user submits again.
    auto* sheet = open(new WebsiteUrlSheet([](const WebsiteMeta&) { ADD_FAILURE() << "nothing is handed back"; }));
    QGuiApplication::clipboard()->setText(QStringLiteral("example.org/page"));
    await(sheet->submitTask());
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("example.org/page"));
    EXPECT_FALSE(WLoadingOverlay::instance().isShowing());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinkSheetsTest, FileLinksBecomeANotebookAfterTheSheetCloses)
{
    // The stored name keeps its capitals because the request asks for it that way; the saved copy
    // is expected as a.pdf, with the extension in lower case.
    server.putObject(QStringLiteral("a.PDF"), "%PDF-1.4 stand-in", "application/pdf");
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/notes.txt"), [](const LoggedRequest&) {
        return Reply::raw("plain notes", "text/plain");
    });
    QDir().mkpath(WebsiteUrlSheet::assetFolder());
    // A leftover of an earlier link. It must be gone afterwards while the new file exists, so the
    // folder has to be emptied before the download is saved, not after. The ASSERT on opening it
    // keeps the later check from passing on a file that never existed.
    QFile stale(QDir(WebsiteUrlSheet::assetFolder()).filePath(QStringLiteral("old.bin")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    auto* sheet = open(new WebsiteUrlSheet({}));
    sheet->field()->setText(server.baseUrl() + QStringLiteral("/files/a.PDF?q=1"));
    await(sheet->submitTask());
    // The finished submit task is not the end: the request follows only after the closing wait,
    // which runs on the kit's clock and needs moving by hand.
    ASSERT_TRUE(notebookRequested(1));
    EXPECT_TRUE(closed->done);
    EXPECT_EQ(routesAtEvent, 1);
    const QString saved = QDir(WebsiteUrlSheet::assetFolder()).filePath(QStringLiteral("a.pdf"));
    // Either file or content is set and the other is null: a PDF goes as the path of its saved
    // copy.
    EXPECT_EQ(events[0], (Json { { "type", "pdf2" }, { "file", saved.toStdString() }, { "content", nullptr } }));
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(stale.exists());

    // A text file goes as its content.
    sheet = open(new WebsiteUrlSheet({}));
    sheet->field()->setText(server.baseUrl() + QStringLiteral("/notes.txt"));
    await(sheet->submitTask());
    ASSERT_TRUE(notebookRequested(2));
    EXPECT_EQ(events[1], (Json { { "type", "text2" }, { "file", nullptr }, { "content", "plain notes" } }));
}

TEST_F(LinkSheetsTest, DriveSpreadsheetKeepsTextTypeAndGoesAsAFile)
{
    // With the base address moved to the local server, "/file/d/sheet1/view" there is taken as a
    // Drive link with the id sheet1.
    GoogleDriveUtils::instance().setDriveBaseUrl(server.baseUrl());
    // The object is stored under its id but carries the name budget.xlsx, and that name is the one
    // the saved file gets.
    server.putObject(QStringLiteral("sheet1"), "a,b", "application/vnd.ms-excel", QStringLiteral("budget.xlsx"));
    auto* sheet = open(new WebsiteUrlSheet({}));
    sheet->field()->setText(server.baseUrl() + QStringLiteral("/file/d/sheet1/view"));
    await(sheet->submitTask());
    ASSERT_TRUE(notebookRequested(1));
    const QString saved = QDir(WebsiteUrlSheet::assetFolder()).filePath(QStringLiteral("budget.xlsx"));
    // The type text2 does not by itself mean that content is sent. notes.txt has the same type and
    // goes as text, while the spreadsheet goes as a path with null content.
    EXPECT_EQ(events[0], (Json { { "type", "text2" }, { "file", saved.toStdString() }, { "content", nullptr } }));
}

TEST_F(LinkSheetsTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // Holds dark mode for one pass of the loop and is null in the light pass. It comes before
        // openWindow() so that the window is built in the theme being drawn.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto* video = open(new YoutubeUrlSheet({}));
        testsupport::writeSnapshot(root.get(), QStringLiteral("youtube_url_sheet_empty") + suffix);
        video->field()->setText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
        testsupport::writeSnapshot(root.get(), QStringLiteral("youtube_url_sheet_filled") + suffix);
        // The sheet is popped and the events are run before the next one opens, so a snapshot
        // shows one sheet at a time.
        nav->pop();
        QApplication::processEvents();
        auto* web = open(new WebsiteUrlSheet({}));
        testsupport::writeSnapshot(root.get(), QStringLiteral("website_url_sheet_empty") + suffix);
        web->field()->setText(QStringLiteral("example.org/articles/notes"));
        testsupport::writeSnapshot(root.get(), QStringLiteral("website_url_sheet_filled") + suffix);
        nav->pop();
        QApplication::processEvents();
    }
}

TEST_F(LinkSheetsTest, SpeakerSheetFillsFromTagsAndRefusesAnEmptyName)
{
    QStringList names;
    auto* sheet = open(new SpeakerSheet(
        QStringLiteral("Speaker 1"), { QStringLiteral("Ana"), QStringLiteral("Bo") }, [&](const QString& name) { names << name; }));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Speaker 1"));
    EXPECT_EQ(sheet->label()->text(), wTr(Msg::sheetSpeakerEnterTheSpeakerName));
    EXPECT_EQ(sheet->field()->placeholderText(), wTr(Msg::sheetSpeakerSpeaker));
    // Label and field may sit in different parents, so both positions are mapped to the sheet
    // before they are compared.
    EXPECT_LT(sheet->label()->mapTo(sheet, QPoint()).y(), sheet->field()->mapTo(sheet, QPoint()).y());
    // It says what it renames, under the field and above the names.
    EXPECT_EQ(sheet->scope()->text(), QStringLiteral("Renames the speaker of this line only."));
    // The mapped point is the first row below the field, and the -1 lets the line start exactly
    // there: with the field ending at 100, a line at 100 passes and one at 99 fails.
    EXPECT_GT(sheet->scope()->mapTo(sheet, QPoint()).y(), sheet->field()->mapTo(sheet, QPoint(0, sheet->field()->height())).y() - 1);
    EXPECT_LT(sheet->scope()->mapTo(sheet, QPoint(0, sheet->scope()->height())).y(), sheet->tags()[0]->mapTo(sheet, QPoint()).y());
    // Focused as it opens (the offscreen window is never active, so its focus child is asked).
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->window()->focusWidget() == sheet->field(); }));

    // Saved unchanged: the same name goes back.
    sheet->submit();
    EXPECT_EQ(names, QStringList { QStringLiteral("Speaker 1") });

    // The kit's tags, 32 h high; a tap fills the field and Save hands that name over.
    ASSERT_EQ(sheet->tags().size(), 2);
    // 32_h scales with the screen and may be fractional, while a widget's height is whole pixels,
    // hence the rounding.
    EXPECT_EQ(sheet->tags()[1]->height(), qRound(32_h));
    testsupport::tapCentre(sheet->tags()[1]);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Bo"));
    sheet->submit();
    EXPECT_EQ(names.last(), QStringLiteral("Bo"));

    // Blanks count as text for the button's look, but the name is still required.
    auto highlighted = [&] {
        // The gradient marks the highlighted look. A button of another class makes the cast null
        // and counts as not highlighted.
        auto* button = qobject_cast<TCTAButton*>(sheet->sheet()->button());
        return button && button->buttonLook().gradient.has_value();
    };
    sheet->field()->clear();
    EXPECT_FALSE(sheet->sheet()->isValid());
    EXPECT_FALSE(highlighted());
    // Called directly, past the button, submit() still checks the name itself: it shows the toast
    // and hands nothing over.
    sheet->submit();
    EXPECT_TRUE(toastShown(wTr(Msg::sheetSpeakerSpeakerIsRequired)));
    // Validity only asks whether the field is empty, whereas submit() trims first. Three blanks
    // therefore light up the button and are still refused.
    QTest::keyClicks(sheet->field(), QStringLiteral("   "));
    EXPECT_TRUE(sheet->sheet()->isValid());
    EXPECT_TRUE(highlighted());
    // The same toast was shown a moment ago. Without dismissing it the next check would pass on
    // the old one.
    WLoadingUtils::dismiss();
    QTest::mouseClick(sheet->sheet()->button(), Qt::LeftButton);
    EXPECT_TRUE(toastShown(wTr(Msg::sheetSpeakerSpeakerIsRequired)));
    // Still only "Speaker 1" and "Bo": neither refused submit reached the callback.
    EXPECT_EQ(names.size(), 2);

    // Blanks around a name are dropped.
    sheet->field()->setText(QStringLiteral("  Cleo "));
    sheet->submit();
    EXPECT_EQ(names.last(), QStringLiteral("Cleo"));
    EXPECT_EQ(routeCount(), 2); // the caller closes it
}

TEST_F(LinkSheetsTest, SpeakerSheetTakesAtMostFiftyCharacters)
{
    auto* sheet = open(new SpeakerSheet(QString(), {}, {}));
    QLineEdit* field = sheet->field();
    // Typed: the 51st character is refused.
    QTest::keyClicks(field, QString(49, QLatin1Char('a')));
    // With 49 characters in the field, "b" becomes the 50th and stays, and "c" finds no room.
    QTest::keyClicks(field, QStringLiteral("bc"));
    EXPECT_EQ(field->text(), QString(49, QLatin1Char('a')) + QLatin1Char('b'));

    // Pasted: what fits is kept, a full field takes nothing.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // One paste at the end of the text: the field before, the clipboard, and the field expected
    // after. Lengths count UTF-16 units, so the face takes two of the 50.
    struct Case {
        QString before;
        QString pasted;
        QString after;
    };
    // After 45 letters there is room for 5, so "bcdefgh" is cut to "bcdef". After 49, one unit is
    // free but the face needs two, so nothing is added. After 48, the first face fills the field
    // to exactly 50 and the second is dropped.
    const QList<Case> cases {
        { QString(), QString(60, QLatin1Char('x')), QString(50, QLatin1Char('x')) },
        { QString(45, QLatin1Char('a')), QStringLiteral("bcdefgh"), QString(45, QLatin1Char('a')) + QStringLiteral("bcdef") },
        { QString(50, QLatin1Char('a')), QStringLiteral("b"), QString(50, QLatin1Char('a')) },
        // A cut never leaves half of a pair behind.
        { QString(49, QLatin1Char('a')), face, QString(49, QLatin1Char('a')) },
        { QString(48, QLatin1Char('a')), face + face, QString(48, QLatin1Char('a')) + face },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.size());
        field->setText(c.before);
        field->end(false);
        QGuiApplication::clipboard()->setText(c.pasted);
        field->paste();
        EXPECT_EQ(field->text(), c.after);
    }
    // The limit of 50 would fall inside the pair, so the result is 49 units long, one below the
    // limit.
    EXPECT_EQ(SpeakerSheet::capText(QString(49, QLatin1Char('a')) + face, 50), QString(49, QLatin1Char('a')));
}

// What a user met: pasting into the middle of a short name cut off the end of the name. The
// paste's excess goes; the name around it stays and the cursor lands after what was kept.
TEST_F(LinkSheetsTest, APasteIntoANameCapsThePasteNotTheNameAroundIt)
{
    auto* sheet = open(new SpeakerSheet(QString(), {}, {}));
    QLineEdit* field = sheet->field();
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString x60(60, QLatin1Char('x'));
    // Room is 50 less what stays around the paste. "Dr. Lee" keeps 7, so 43 of the 60 go in and
    // the cursor lands at 4 + 43 = 47. Replacing "Ann" in "Dr. Ann Lee" keeps 8, so 42 go in and
    // the cursor lands at 46. Between 24 and 24 letters one face fits, and the cursor lands at 24
    // + 2 = 26.
    const struct {
        const char* what;
        QString before;
        int selectFrom;
        int selectTo;
        QString pasted;
        QString after;
        int cursor;
    } cases[] = {
        { "into the middle", QStringLiteral("Dr. Lee"), 4, 4, x60, QStringLiteral("Dr. ") + QString(43, 'x') + "Lee", 47 },
        { "at the start", QStringLiteral("Ann"), 0, 0, x60, QString(47, 'x') + "Ann", 47 },
        { "over a selection", QStringLiteral("Dr. Ann Lee"), 4, 7, x60,
            QStringLiteral("Dr. ") + QString(42, 'x') + " Lee", 46 },
        { "a pair that does not fit whole", QString(24, 'a') + QString(24, 'b'), 24, 24, face + face,
            QString(24, 'a') + face + QString(24, 'b'), 26 },
        { "into a full name", QString(25, 'a') + QString(25, 'b'), 25, 25, QStringLiteral("c"),
            QString(25, 'a') + QString(25, 'b'), 25 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        field->setText(row.before);
        field->setSelection(row.selectFrom, row.selectTo - row.selectFrom);
        // Equal bounds stand for a plain cursor, which is placed explicitly because setText()
        // leaves it at the end.
        if (row.selectFrom == row.selectTo)
            field->setCursorPosition(row.selectFrom);
        QGuiApplication::clipboard()->setText(row.pasted);
        field->paste();
        EXPECT_EQ(field->text(), row.after);
        EXPECT_EQ(field->cursorPosition(), row.cursor);
    }
    // Typed into the middle of a full name: refused, the cursor stays.
    field->setText(QString(50, 'a'));
    field->setCursorPosition(10);
    QTest::keyClicks(field, QStringLiteral("z"));
    EXPECT_EQ(field->text(), QString(50, 'a'));
    EXPECT_EQ(field->cursorPosition(), 10);

    using C = SpeakerSheet::Capped;
    // The arguments are the text before the edit, the text after it, the cursor after it and the
    // limit. The excess is taken from just before the cursor: "Anxyzn" is 2 over the limit of 4,
    // so "yz" before position 5 goes, leaving "Anxn" with the cursor at 3.
    EXPECT_EQ(SpeakerSheet::capInsertion(QStringLiteral("Ann"), QStringLiteral("Anxyzn"), 5, 4), (C { "Anxn", 3 }));
    EXPECT_EQ(SpeakerSheet::capInsertion(QStringLiteral("Ann"), QStringLiteral("xyzAnn"), 3, 4), (C { "xAnn", 1 }));
    EXPECT_EQ(SpeakerSheet::capInsertion(QString(), QStringLiteral("abcdef"), 6, 4), (C { "abcd", 4 }));
}

TEST_F(LinkSheetsTest, SpeakerSheetSnapshots)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        openWindow();
        auto* empty = open(new SpeakerSheet(QString(), {}, {}));
        EXPECT_FALSE(empty->sheet()->isValid());
        testsupport::writeSnapshot(root.get(), QStringLiteral("speaker_sheet_empty") + suffix);
        nav->pop();
        QApplication::processEvents();
        auto* filled = open(new SpeakerSheet(QStringLiteral("Ana"),
            { QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Speaker 3"), QStringLiteral("Dr. Cleo Martin") }, {}));
        EXPECT_TRUE(filled->sheet()->isValid());
        EXPECT_EQ(filled->tags()[0]->height(), qRound(32_h));
        testsupport::writeSnapshot(root.get(), QStringLiteral("speaker_sheet_tags") + suffix);
        // The line that says what the sheet renames: under the field, above the names, on the
        // field's left edge, in the note colour (the text at 40 %), nothing cut.
        const auto at = [&](QWidget* view) { return QRect(view->mapTo(root.get(), QPoint()), view->size()); };
        // All rectangles are mapped to the root widget, so that views with different parents can
        // be compared.
        const QRect field = at(filled->field());
        const QRect scope = at(filled->scope());
        EXPECT_GT(scope.top(), field.bottom());
        EXPECT_LT(scope.bottom(), at(filled->tags()[0]).top());
        EXPECT_EQ(scope.left(), field.left());
        EXPECT_GE(scope.width(), filled->scope()->sizeHint().width());
        const WColor scopeColor = filled->scope()->options().style->color.value_or(WColor());
        // 40 % of 255 is 102. Alpha is checked on its own because rgb() in the next check leaves
        // it out.
        EXPECT_EQ(scopeColor.alpha(), 102);
        EXPECT_EQ(scopeColor.toQColor().rgb(), myColorTheme().text.toQColor().rgb());
        // Four names, one of them long, must still end above the button however they wrap.
        EXPECT_LE(at(filled->tags().last()).bottom(), at(filled->sheet()->button()).top());
        nav->pop();
        QApplication::processEvents();
    }
}
