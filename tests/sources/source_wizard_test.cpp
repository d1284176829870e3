/*
 * Walks the source wizard from a chosen type to a finished source, against a local server whose
 * answers and request log the tests control. beforeCreateSource opens the sheet for the type and
 * gives back an unsaved source; handleCreateSource then posts such a source under a notebook.
 * Where a sheet needs an answer, the task is started with watch, the sheet is filled in or closed,
 * and settled waits for the end; awaiting the task first would block, because it cannot finish
 * without that answer. Closing the sheet or a refused link ends in an empty result, while a failed
 * text upload ends in an error.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "sources/sheets/link_url_sheets.h"

#include "wizard_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include "data/net/external/external_apis.h"
#include "sources/model/note_source_model_extension.h"
#include "ui_kit/sheets/text_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace sourcestest;

namespace {

// Used in both link forms below, "watch?v=" and "youtu.be/", and it comes back in the captions,
// title and thumbnail address that the tests expect.
constexpr const char* kWizardVideo = "dQw4w9WgXcQ";

class SourceWizardTest : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // Comes after the base set-up because it needs the server's address. It sends the video
        // detail requests to the local server, where "/oembed" can be scripted and counted.
        ExternalApis::setVideoSiteBase(server.baseUrl());
    }
    void TearDown() override
    {
        // The setting is static, so it is undone here; otherwise later tests would keep the
        // address of a server that is gone.
        ExternalApis::setVideoSiteBase(std::nullopt);
        WizardFixture::TearDown();
    }

    // The result of the wait is dropped on purpose: after a timeout the function returns null, and
    // the callers check for that.
    TextSheet* waitForTextSheet()
    {
        testsupport::waitUntil([this] { return top<TextSheet>() != nullptr; });
        return top<TextSheet>();
    }

    // Starts the wizard for `type` and answers its text sheet with `text`.
    std::shared_ptr<testsupport::TaskOutcome<std::optional<SourceModel>>> typeText(
        const QString& type, const QString& text, SourceCreateInputs inputs = {})
    {
        auto outcome = watch(SourceUtils::beforeCreateSource(page, type, true, false, std::move(inputs)));
        TextSheet* sheet = waitForTextSheet();
        // An ASSERT cannot be used in a function that returns a value, so the check is an EXPECT
        // and the null case is guarded by hand.
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            sheet->editor()->setPlainText(text);
            sheet->submit();
        }
        EXPECT_TRUE(settled(outcome));
        return outcome;
    }

    // A link sheet of the tests: an empty view whose submit the test calls.
    template <typename T>
    std::function<QWidget*(std::function<void(const T&)>)> fakeSheet(std::function<void(const T&)>& submit)
    {
        // The wizard passes in its callback when it builds the sheet, so the test's variable turns
        // non-empty at that moment and tells that the sheet is open. It is held by reference and
        // must be alive at that time.
        return [&submit](std::function<void(const T&)> onSubmit) {
            submit = std::move(onSubmit);
            return new QWidget;
        };
    }

    // The video-link road with the link submitted in the fake sheet.
    std::shared_ptr<testsupport::TaskOutcome<std::optional<SourceModel>>> submitVideoLink(const QString& link)
    {
        std::function<void(const YoutubeUrlData&)> submit;
        SourceUtils::setYoutubeUrlSheet(fakeSheet<YoutubeUrlData>(submit));
        auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("youtube2"), true, false));
        EXPECT_TRUE(testsupport::waitUntil([&] { return bool(submit); }));
        // Only the link is filled in, so the captions have to come from the wizard's own request.
        submit(YoutubeUrlData { link, {} });
        EXPECT_TRUE(settled(outcome));
        return outcome;
    }

    static NotebookModel wizardNotebook(qint64 id, const QString& title)
    {
        NotebookModel notebook;
        notebook.id = id;
        notebook.title = title;
        return notebook;
    }
};

} // namespace

TEST_F(SourceWizardTest, WorkingTypeIsLowerCasedWithoutTheFirstMediaPrefix)
{
    // The prefix is found whatever its case and is removed once: "media_media_pdf2" becomes
    // "media_pdf2", not "pdf2". An empty type stays empty.
    const QList<QPair<QString, QString>> cases { { "MEDIA_IMAGE", "image" }, { "media_text2", "text2" },
        { "Text2", "text2" }, { "media_media_pdf2", "media_pdf2" }, { "youtube2", "youtube2" }, { "", "" } };
    for (const auto& [input, working] : cases)
        EXPECT_EQ(SourceUtils::workingType(input), working) << input.toStdString();
}

TEST_F(SourceWizardTest, TypedTextIsStoredAsAFileOnlyForText2)
{
    struct Case {
        const char* type;
        bool stored;
    };
    for (const Case& c : { Case { "text", false }, Case { "text2", true } }) {
        SCOPED_TRACE(c.type);
        // Clears the requests of the previous type, so the checks below cover this pass alone.
        server.clearLog();
        auto outcome = typeText(QString::fromLatin1(c.type), QStringLiteral("  Notes from the meeting  "));
        // The result is an optional inside an optional: the outer one is set when the task ended
        // without an error, the inner one when it made a source. Reading the source therefore
        // takes two dereferences.
        ASSERT_TRUE(outcome->value && *outcome->value);
        const SourceModel& source = **outcome->value;
        EXPECT_EQ(source.type, QString::fromLatin1(c.type));
        EXPECT_EQ(source.content, QStringLiteral("Notes from the meeting"));
        EXPECT_FALSE(source.title.has_value());
        ASSERT_TRUE(source.payload);
        // The length is that of the trimmed text: 26 characters were typed, and 22 remain without
        // the two spaces at each end.
        EXPECT_EQ(source.payload->text_length, 22);
        EXPECT_EQ(source.payload->translatable, false);
        EXPECT_EQ(source.payload->mix_with_others, false);
        EXPECT_EQ(source.payload->url.has_value(), c.stored);
        EXPECT_EQ(uploads().size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_TRUE(uploads().first().first.endsWith(QStringLiteral("source/text2")));
            // Cutting the base off the address leaves the key under which the server holds the
            // object, so the stored bytes can be compared with the typed text.
            const QString key = source.payload->url->mid(server.uploadUrlBase().size());
            EXPECT_EQ(server.object(key), QByteArray("Notes from the meeting"));
        }
    }
}

TEST_F(SourceWizardTest, SharedTextPresetsTheSheetAndClosingItEndsWithNone)
{
    // Shared text that is only blanks is treated as none, so the sheet opens empty.
    for (const auto& [shared, shown] :
        QList<QPair<QString, QString>> { { "Shared words", "Shared words" }, { "   ", "" } }) {
        SourceCreateInputs inputs;
        inputs.content = shared;
        auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("media_text2"), true, false, inputs));
        TextSheet* sheet = waitForTextSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->editor()->toPlainText(), shown);
        // Closing without submitting must still end the task, with a value that holds no source
        // rather than an error.
        WNavigatorUtils::safePop(sheet);
        ASSERT_TRUE(settled(outcome));
        ASSERT_TRUE(outcome->value);
        EXPECT_FALSE(outcome->value->has_value());
    }
    EXPECT_EQ(uploads().size(), 0);
}

TEST_F(SourceWizardTest, TheTextSheetRefusesEmptyAndTooLongEntries)
{
    // Lowers the limit to 10 so that short strings can reach it.
    mountConfig(Json { { "text_source_max_length_v2", 10 } });
    auto outcome = watch(SourceUtils::showSourceTextFormDialog(page, true));
    TextSheet* sheet = waitForTextSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->editor()->setPlainText(QStringLiteral("   "));
    // A blank entry must not end the sheet. This is covered further down, where the same sheet is
    // still on top after both refused entries.
    sheet->submit();
    // Eleven characters, one over the limit.
    sheet->editor()->setPlainText(QStringLiteral("eleven char"));
    sheet->submit();
    EXPECT_TRUE(toastShown(QStringLiteral("The text is too long.")));
    EXPECT_EQ(top<TextSheet>(), sheet);
    // Eleven characters with the outer spaces but nine once trimmed, so it passes: the limit
    // applies to the trimmed text.
    sheet->editor()->setPlainText(QStringLiteral(" ten chars "));
    sheet->submit();
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value && *outcome->value);
    EXPECT_EQ(**outcome->value, (SourceUtils::TextForm { { "text", "ten chars" } }));
}

TEST_F(SourceWizardTest, TheServicesEditAnyTextInTheTextSheet)
{
    // A note's edit: the text preset, the caller's limit, the trimmed text back; closing → none.
    auto edited = watch(services.showTextSheet(page, QStringLiteral("Edit"), QStringLiteral("Old words"), 5));
    TextSheet* sheet = waitForTextSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("Old words"));
    // "Old words" has nine characters against the caller's limit of 5. A preset text is not exempt
    // from the limit.
    sheet->submit();
    EXPECT_EQ(top<TextSheet>(), sheet); // over the limit: the sheet stays
    // Trims to three characters, which fits.
    sheet->editor()->setPlainText(QStringLiteral(" new "));
    sheet->submit();
    ASSERT_TRUE(settled(edited));
    ASSERT_TRUE(edited->value && *edited->value);
    EXPECT_EQ(**edited->value, QStringLiteral("new"));

    auto closed = watch(services.showTextSheet(page, QString(), QStringLiteral("x"), 100));
    sheet = waitForTextSheet();
    ASSERT_NE(sheet, nullptr);
    WNavigatorUtils::safePop(sheet);
    ASSERT_TRUE(settled(closed));
    ASSERT_TRUE(closed->value);
    EXPECT_FALSE(closed->value->has_value());
}

TEST_F(SourceWizardTest, AFailedTextUploadIsATemporaryError)
{
    // Text of type "text2" is uploaded before the wizard finishes, so a failing upload address is
    // enough to make the whole task fail.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));
    auto outcome = typeText(QStringLiteral("text2"), QStringLiteral("Anything"));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->type, QStringLiteral("error"));
    // The user gets the general temporary-error message, not the server's status.
    EXPECT_EQ(outcome->error->message, wTr(Msg::messageTmpError));
}

TEST_F(SourceWizardTest, AnUnknownTypePassesAsTextButCannotBeCreated)
{
    // The first step accepts a type it does not know: it shows the text sheet and only lower-cases
    // the name. The refusal comes at creation.
    auto outcome = typeText(QStringLiteral("Hologram"), QStringLiteral("Beam me up"));
    ASSERT_TRUE(outcome->value && *outcome->value);
    const SourceModel source = **outcome->value;
    EXPECT_EQ(source.type, QStringLiteral("hologram"));
    // Through the services' seam, as the home page calls it.
    const WException refused
        = testsupport::exceptionOf(services.handleCreateSource(wizardNotebook(7, "N"), source, false, {}));
    EXPECT_EQ(refused.type, QStringLiteral("error"));
    EXPECT_EQ(refused.message, wTr(Msg::handlersNoteSourceFailedToCreateSourceUnknownType));
    // The refusal is made locally, before any creation request is sent.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")), 0);
}

TEST_F(SourceWizardTest, CreationRoutesByTypeUnderTheNotebook)
{
    SourceModel text;
    text.type = QStringLiteral("text2");
    text.content = QStringLiteral("Body");
    text.payload = SourceModel::Payload {};
    const std::optional<SourceModel> created
        = await(SourceUtils::handleCreateSource(wizardNotebook(7, "Seven"), text, false));
    ASSERT_TRUE(created && created->id);
    EXPECT_EQ(created->nid, 7);
    // The notebook's id must be in the request as well as in the returned source.
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json.value("nid", Json()), 7);
    // Creation also puts the new source into the local store, under the key derived from it.
    EXPECT_TRUE(provider->getItemByKey(SourceProvider::getKey(*created)).has_value());

    // A video link takes the notebook's title.
    SourceModel video;
    // No title is set here, so the "Keynote" in the request can only come from the notebook.
    video.type = QStringLiteral("youtube2");
    video.payload = SourceModel::Payload {};
    const std::optional<SourceModel> linked
        = await(SourceUtils::handleCreateSource(wizardNotebook(8, "Keynote"), video, false));
    ASSERT_TRUE(linked);
    EXPECT_EQ(
        server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json.value("title", Json()), "Keynote");

    // The audio types reach their roads: a recording comes back prepared and unsaved.
    const std::optional<SourceModel> recording
        = await(SourceUtils::beforeCreateSource(page, QStringLiteral("AUDIO2"), true, false));
    // This call could be awaited directly because a recording opens no sheet that needs an answer.
    // The result has no id yet, since nothing was created on the server.
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->type, QStringLiteral("audio2"));
    EXPECT_FALSE(recording->id);
    ASSERT_TRUE(recording->payload);
    EXPECT_EQ(recording->payload->is_live, true);
    EXPECT_TRUE(recording->payload->file_name.value_or(QString()).startsWith(QLatin1String("audio_")));
}

TEST_F(SourceWizardTest, AWebPageIsStoredWithItsAddress)
{
    std::function<void(const WebsiteMeta&)> submit;
    SourceUtils::setWebsiteUrlSheet(fakeSheet<WebsiteMeta>(submit));
    auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("web"), true, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(submit); }));
    // The page and the sheet above it. The fake view cannot close itself, so the count of 1 at the
    // end shows that the wizard took the sheet down after the submit.
    EXPECT_EQ(routeCount(), 2);
    submit(
        WebsiteMeta { QStringLiteral("Page text"), QStringLiteral("A page"), QStringLiteral("https://example.com/a") });
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value && *outcome->value);
    const SourceModel& source = **outcome->value;
    EXPECT_EQ(source.title, QStringLiteral("A page"));
    EXPECT_EQ(source.content, QStringLiteral("Page text"));
    EXPECT_EQ(source.payload->remote_url, QStringLiteral("https://example.com/a"));
    // "Page text" has nine characters.
    EXPECT_EQ(source.payload->text_length, 9);
    // For a web page, remote_url keeps the page's own address and url points to the uploaded copy
    // of its text.
    ASSERT_TRUE(source.payload->url);
    EXPECT_TRUE(source.payload->url->startsWith(server.uploadUrlBase()));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(uploads().first().first.endsWith(QStringLiteral("source/web")));
    EXPECT_EQ(routeCount(), 1);
}

TEST_F(SourceWizardTest, AVideoLinkWithoutAnIdShowsTheToastAndEnds)
{
    mountConfig(Json::object());
    // The link has a query but no video id, so the wizard stops with a toast before it asks for
    // captions, and the result is empty rather than an error.
    auto outcome = submitVideoLink(QStringLiteral("https://example.com/watch?x=1"));
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(outcome->value->has_value());
    EXPECT_TRUE(toastShown(wTr(Msg::sheetYoutubeInvalidYoutubeUrl)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_youtube")), 0);
}

TEST_F(SourceWizardTest, AVideoLinkWhoseCaptionsFailShowsTheFailureAndMakesNothing)
{
    mountConfig(Json::object());
    // The server's own message must reach the toast unchanged. Captions come first: once they
    // fail, nothing is uploaded and the video's details are not requested.
    server.script(
        QStringLiteral("/rest/zub_youtube"), testserver::Scripted::apiError(-3, QStringLiteral("quota exceeded")));
    auto outcome = submitVideoLink(QStringLiteral("https://www.youtube.com/watch?v=") + kWizardVideo);
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(outcome->value->has_value());
    EXPECT_TRUE(toastShown(QStringLiteral("quota exceeded")));
    EXPECT_EQ(uploads().size(), 0);
    EXPECT_EQ(server.count(QStringLiteral("/oembed")), 0);
}

TEST_F(SourceWizardTest, AVideoLinkKeepsItsCaptionsWhetherOrNotTheDetailsArrive)
{
    mountConfig(Json::object());
    for (const bool detailsFail : { false, true }) {
        SCOPED_TRACE(detailsFail ? "details fail" : "details arrive");
        // Scripts and log are cleared in each pass, so the answers start from the defaults and the
        // first upload found is the one made in this pass.
        server.clearScripts();
        server.clearLog();
        if (detailsFail)
            server.script(QStringLiteral("/oembed"), testserver::Scripted::http(500));
        const QString link = QStringLiteral("https://youtu.be/") + kWizardVideo;
        auto outcome = submitVideoLink(link);
        ASSERT_TRUE(outcome->value && *outcome->value);
        const SourceModel& source = **outcome->value;
        // The roles are swapped compared with a web page: url keeps the video link, and remote_url
        // points to the uploaded captions.
        EXPECT_EQ(source.payload->url, link);
        ASSERT_TRUE(source.payload->remote_url);
        const QString key = source.payload->remote_url->mid(server.uploadUrlBase().size());
        EXPECT_TRUE(server.object(key)->contains("Stand-in captions of dQw4w9WgXcQ"));
        // The stored captions can be read back from the source as two transcript entries.
        EXPECT_EQ(NoteSourceModelExtension::lazyAudioTranscripts(source).size(), 2);
        EXPECT_TRUE(uploads().first().first.endsWith(QStringLiteral("source/youtube2")));
        // Failed details are not fatal: the source is still made with its captions, and title,
        // thumbnail and author stay unset instead of being empty strings.
        if (detailsFail) {
            EXPECT_FALSE(source.title.has_value());
            EXPECT_FALSE(source.payload->thumbnail_url.has_value());
            EXPECT_FALSE(source.payload->author_name.has_value());
        } else {
            EXPECT_EQ(source.title, QStringLiteral("Stand-in video dQw4w9WgXcQ"));
            EXPECT_EQ(
                source.payload->thumbnail_url, QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
            EXPECT_EQ(source.payload->author_name, QStringLiteral("Stand-in channel"));
        }
        // Checked in both passes, because the loading indicator must also go away when the details
        // fail.
        EXPECT_FALSE(WLoadingUtils::isShowing());
    }
}

TEST_F(SourceWizardTest, TheWebPageSheetReadsThePageBeforeItSubmits)
{
    // The title is padded with spaces so that the check on it also covers trimming.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/article"), [](const testserver::LoggedRequest&) {
        return testserver::Reply::raw(
            "<html><head><title> Launch notes </title></head><body><p>We shipped it.</p></body></html>", "text/html");
    });
    auto outcome = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("web"), true, false));
    ASSERT_TRUE(testsupport::waitUntil([this] { return top<WebsiteUrlSheet>() != nullptr; }));
    WebsiteUrlSheet* sheet = top<WebsiteUrlSheet>();
    // Emptied first, so that text left on the clipboard cannot play a part in the blank submit.
    QGuiApplication::clipboard()->clear();
    sheet->field()->setText(QStringLiteral("   "));
    // The task is awaited here, so the next check sees the finished outcome of the blank entry:
    // the sheet is still open.
    await(sheet->submitTask());
    EXPECT_EQ(top<WebsiteUrlSheet>(), sheet);
    // The trailing space must be dropped: the address expected in remote_url ends in "/article".
    sheet->field()->setText(server.baseUrl() + QStringLiteral("/article "));
    // This form only starts the work; settled below waits until the page has been read and the
    // source is stored.
    sheet->submit();
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->value && *outcome->value);
    const SourceModel& source = **outcome->value;
    EXPECT_EQ(source.title, QStringLiteral("Launch notes"));
    ASSERT_TRUE(source.content);
    EXPECT_TRUE(source.content->contains(QStringLiteral("We shipped it.")));
    EXPECT_EQ(source.payload->remote_url, server.baseUrl() + QStringLiteral("/article"));
    EXPECT_TRUE(source.payload->url.has_value());
}
