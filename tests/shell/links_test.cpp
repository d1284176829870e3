/*
 * Drives links, shared media and command-line files through DeeplinkHandler and MyShareHandler and
 * checks what they set off: announcements, recording control, browser launches, toasts and
 * tracking requests. The fixture gathers announcements from the event emitter, launches from a
 * fake launcher and requests from the test server. Both handlers are single instances that
 * remember when they last ran, so each test starts and ends by resetting them. Their handle()
 * drops calls that come too soon, while handleNow() does the work at once; tests of the first run
 * on a manual clock and step it past the window.
 */
#include "data/catalog/app_message_keys.h"
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "data/cache/user_defaults_utils.h"
#include "data/catalog/data_resources.h"
#include "data/net/rest/zub_track_apis.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "kit/config/w_config_provider.h"
#include "kit/links/w_app_links.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/links/deeplink_handler.h"
#include "shell/links/my_share_handler.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"
#include "support/manual_clock.h"

#include <QFile>
#include <QTemporaryDir>

using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// A recording that counts what the links asked of it.
class LinkedRecording : public testsupport::BareRecordingServices {
public:
    QStringList calls;
    // Reports a running recording whatever was called before, so that pause, resume and stop can
    // follow one another without the fake keeping a state.
    QString state() const override { return QStringLiteral("record"); }
    QCoro::Task<bool> stop() override
    {
        calls.append(QStringLiteral("stop"));
        co_return true;
    }
    QCoro::Task<bool> pause() override
    {
        calls.append(QStringLiteral("pause"));
        co_return true;
    }
    QCoro::Task<bool> resume(bool isInterrupted) override
    {
        // The flag is written into the entry, so the plain "resume" expected later also proves
        // that a link does not resume as if after an interruption.
        calls.append(isInterrupted ? QStringLiteral("resume interrupted") : QStringLiteral("resume"));
        co_return true;
    }
};

// The file kinds of the source subsystem.
class KindedSources : public testsupport::BareSourceServices {
public:
    // Video counts as audio here. That is why a shared clip.mov or clip.mp4 becomes
    // "media_uploaded_audio2".
    bool isAudioFile(const QString& path) const override { return FileUtils::isAudio(path) || FileUtils::isVideo(path); }
    bool isPdfFile(const QString& path) const override { return FileUtils::isPDF(path); }
};

class LinksTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        initDataResources();
        // Blocks until the locale is set, because the toast checks compare the shown text with
        // what wTr() returns in the same language.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        recording = std::make_shared<LinkedRecording>();
        Services::set<RecordingServices>(recording);
        Services::set<SourceServices>(std::make_shared<KindedSources>());
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        // The handlers outlive each test. Without a reset, a link or share from the test before
        // could still hold the throttle window and swallow this test's first one.
        DeeplinkHandler::instance().resetForTests();
        MyShareHandler::instance().resetForTests();
        CommonApis::resetForTests();
        // The emitter outlives the fixture and the lambda holds `this` without a context object,
        // so the connection is kept and must be cut in TearDown.
        deepLinkWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::deepLinkOpened,
            [this](const QString& kind) { kinds.append(kind); });
        shareWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::mediaShared,
            [this](const ShareMediaData& data) { shared.append(data); });
    }
    void TearDown() override
    {
        // Cut first, so that nothing the later steps set off can write into the lists of a fixture
        // that is being taken down.
        QObject::disconnect(deepLinkWatch);
        QObject::disconnect(shareWatch);
        // Tests hand over messengers that live on their own stack and are gone by now. Clearing
        // the pointer keeps the single instance from holding on to one.
        UserDefaultsUtils::instance().setMessenger(nullptr);
        DeeplinkHandler::instance().resetForTests();
        MyShareHandler::instance().resetForTests();
        WPlatformServices::setUrlLauncher(nullptr);
        // The overlay is shared by the whole process; a toast left standing would be found by
        // toast() in a later test.
        WLoadingUtils::dismiss();
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    // Goes through the throttle and returns without waiting, so a test has to wait for the
    // tracking request that follows.
    void handle(const QString& link, bool isInitial = false) { DeeplinkHandler::instance().handle(QUrl(link), isInitial); }
    // Skips the throttle and waits until the link is dealt with, so several links can be sent in a
    // row and checked right after.
    void handleNow(const QString& link, bool isInitial = false)
    {
        testsupport::await(DeeplinkHandler::instance().handleNow(QUrl(link), isInitial));
    }

    // Bodies of the tracking posts in the order the server got them. Campaign reports go to
    // another address and are not among them.
    QList<Json> tracked() const
    {
        QList<Json> bodies;
        for (const auto& request : server.requests(QStringLiteral("/rest/track"), QStringLiteral("POST")))
            bodies.append(request.json);
        return bodies;
    }

    // Empty both when no overlay shows and when the one shown is of another kind, such as a
    // loading one.
    static std::optional<QString> toast()
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    // The path is returned even if the file could not be written. The default bytes fit no format,
    // so for such a file the name alone tells the kind.
    QString makeFile(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    static SharedMedia media(QList<SharedMedia::Attachment> attachments, std::optional<QString> content = std::nullopt)
    {
        SharedMedia shared;
        shared.attachments = std::move(attachments);
        shared.content = std::move(content);
        return shared;
    }

    std::shared_ptr<LinkedRecording> recording;
    std::shared_ptr<WFakeUrlLauncher> launcher;
    QStringList kinds;
    QList<ShareMediaData> shared;
    QMetaObject::Connection deepLinkWatch;
    QMetaObject::Connection shareWatch;
    // Removed together with the fixture, so paths from makeFile() are good only within one test.
    QTemporaryDir files;
};

} // namespace

TEST_F(LinksTest, SchemesNameTheirKindAndMarkersTellShareAndAdvertisingLinks)
{
    // The numbered schemes and the older ones without a number lead to the same kind, and upper
    // case makes no difference, since QUrl lowers the scheme: "PVNCamera" gives "camera".
    const struct {
        const char* link;
        const char* kind;
    } kindsOf[] = { { "pvnaudio://x", "audio2" }, { "pvnaudio2://x", "audio2" }, { "pvnimage://go", "image" },
        { "pvnshare://x", "share" }, { "PVNCamera://x", "camera" }, { "pvntext2:", "text2" },
        // What a user met: a text made through a link got the old text kind, which is never titled.
        { "pvntext://x", "text2" }, { "PVNTEXT:", "text2" } };
    for (const auto& row : kindsOf)
        EXPECT_EQ(DeeplinkHandler::kindOf(QUrl(QString::fromLatin1(row.link))), QString::fromLatin1(row.kind)) << row.link;
    // Both parts of the query are needed. With `dataUrl` but no `key`, the link is not taken as a
    // pointer to shared media.
    EXPECT_TRUE(DeeplinkHandler::isShareHandler(QUrl(QStringLiteral("pvnshare://open?dataUrl=sharemedia&key=ShareKey"))));
    EXPECT_FALSE(DeeplinkHandler::isShareHandler(QUrl(QStringLiteral("pvnshare://open?dataUrl=sharemedia"))));
    // Only a scheme that itself begins with "fb" counts. Having "fb" later in the scheme, or in
    // the rest of the link, does not.
    EXPECT_TRUE(DeeplinkHandler::isFb(QUrl(QStringLiteral("fb1234://authorize?target=x"))));
    EXPECT_FALSE(DeeplinkHandler::isFb(QUrl(QStringLiteral("pvnfb://x"))));
    EXPECT_FALSE(DeeplinkHandler::isFb(QUrl(QStringLiteral("pvnaudio://from-fb"))));
}

TEST_F(LinksTest, CreationLinksAreAnnouncedAndReportedAndASecondLinkWithinTwoSecondsIsDropped)
{
    // Time stands still until advanced, so both links below arrive at the same instant, well
    // inside the window.
    testsupport::ManualClock clock;
    handle(QStringLiteral("pvnaudio://go"));
    handle(QStringLiteral("pvnrecstop://x"));
    // The report travels to the server asynchronously, while the announcement is already in
    // `kinds` by then.
    ASSERT_TRUE(waitUntil([&] { return tracked().size() == 1; }));
    EXPECT_EQ(kinds, QStringList({ "audio2" }));
    EXPECT_EQ(tracked().first().value("type", std::string()), "audio2");
    EXPECT_EQ(tracked().first().value("page", std::string()), "deeplink");
    EXPECT_TRUE(recording->calls.isEmpty()) << "the stop arrived inside the window";

    // Advances by exactly the window's length: a link that comes right at its end is accepted
    // again.
    clock.advance(std::chrono::milliseconds(DeeplinkHandler::kThrottleMs));
    handle(QStringLiteral("pvnshare://plain"));
    ASSERT_TRUE(waitUntil([&] { return tracked().size() == 2; }));
    // This share link carries no pointer to shared media, so it is announced like any other
    // creation link, with its kind.
    EXPECT_EQ(kinds, QStringList({ "audio2", "share" }));
}

TEST_F(LinksTest, RecordingLinksControlTheOneRecording)
{
    handleNow(QStringLiteral("pvnrecpause://x"));
    handleNow(QStringLiteral("pvnrecresume://x"));
    handleNow(QStringLiteral("pvnrecstop://x"));
    handleNow(QStringLiteral("pvnrec://x"));
    // Four links give three calls. The bare "pvnrec" link asks nothing of the recording, and it is
    // neither announced nor reported either.
    EXPECT_EQ(recording->calls, QStringList({ "pause", "resume", "stop" }));
    EXPECT_TRUE(kinds.isEmpty());
    EXPECT_TRUE(tracked().isEmpty());
}

TEST_F(LinksTest, WebLinksAreReportedAndOpenedOncePerRunUnlessWhitelisted)
{
    // The list of prefixes is in storage before the config provider is made below. Its one entry
    // matches the first link, whose address begins with it.
    testsupport::await(WStorageUtils::putMap(QStringLiteral("config"),
        Json { { "universal_link_white_list_prefix2", Json::array({ "https://docs.example.org/" }) } }));
    QWidget root;
    WKeys::instance().navigatorKey.mount(&root);
    // Has no parent, so the test owns it and deletes it at the end, while the widget mounted as
    // navigator still exists.
    auto* config = new WConfigProvider;
    WKeys::instance().mount(config);
    handleNow(QStringLiteral("https://docs.example.org/page/1"));
    handleNow(QStringLiteral("https://news.example.org/a"));
    handleNow(QStringLiteral("https://news.example.org/a"));
    // Of three links only one is opened: the first is on the white list, and the third repeats the
    // second within the same run.
    ASSERT_EQ(launcher->launches.size(), 1u);
    EXPECT_EQ(launcher->launches[0].first, QUrl(QStringLiteral("https://news.example.org/a")));
    EXPECT_EQ(launcher->launches[0].second, WLaunchMode::externalApplication);
    QStringList pages;
    // For a web link the reported page is the address itself, and the white-listed link is
    // reported even though it is not opened.
    for (const Json& body : tracked())
        pages.append(QString::fromStdString(body.value("page", std::string())));
    EXPECT_TRUE(pages.contains(QStringLiteral("https://docs.example.org/page/1")));
    EXPECT_TRUE(pages.contains(QStringLiteral("https://news.example.org/a")));

    // A link naming the product is a campaign, with its query, its path and where it came from.
    handleNow(QStringLiteral("https://Ostrel.example.com/promo/spring?utm_source=mail&code=A%201"));
    // The product's name stands in the host here, in mixed case. The report goes to its own
    // address, which is why it is looked up on the server instead of through tracked().
    const auto campaign = server.last(QStringLiteral("/rest/zub_track"), QStringLiteral("POST"));
    ASSERT_FALSE(campaign.method.isEmpty());
    EXPECT_EQ(campaign.json.value("type", std::string()), "campaign");
    // Query values arrive decoded, "A%201" as "A 1", and the path and the origin are put beside
    // them in the same object.
    EXPECT_EQ(campaign.json["payload"],
        Json({ { "utm_source", "mail" }, { "code", "A 1" }, { "path", "/promo/spring" }, { "from", "app" } }));
    delete config;
}

TEST_F(LinksTest, AdvertisingLinksAreReportedForAttribution)
{
    handleNow(QStringLiteral("fb98765://authorize?campaign=c1"));
    const auto attribution = server.last(QStringLiteral("/rest/fb_attribution"), QStringLiteral("POST"));
    ASSERT_FALSE(attribution.method.isEmpty());
    // The address is sent whole, with its query, and nothing is announced: an advertising link
    // creates nothing.
    EXPECT_EQ(attribution.json.value("url", std::string()), "fb98765://authorize?campaign=c1");
    EXPECT_EQ(attribution.json.value("app", std::string()), "zub");
    EXPECT_TRUE(kinds.isEmpty());
    // A link on our own scheme that happens to hold "fb" is a creation link.
    handleNow(QStringLiteral("pvntext://fb"));
    EXPECT_EQ(kinds, QStringList({ "text2" }));
}

TEST_F(LinksTest, AShareLinkAtLaunchIsIgnoredAndALaterOneReadsTheSharedMedia)
{
    // Joins the app's side of the channel to a host side played by this test, so no native code is
    // needed.
    engine::LocalMessenger messenger;
    UserDefaultsUtils::instance().setMessenger(&messenger.appSide());
    const engine::MethodChannel host(&messenger.hostSide(), QStringLiteral("w_user_defaults_utils"));
    int reads = 0;
    host.setMethodCallHandler([&](const engine::MethodCall&, const engine::MethodResult& result) {
        ++reads;
        // The answer is JSON in a string, as the app has to parse it. It has text but no
        // attachments, which makes it a "media_text2" share.
        result.success(QStringLiteral(R"({"content": "Shared words", "serviceName": "x"})"));
    });
    const QString link = QStringLiteral("pvnshare://open?dataUrl=sharemedia&key=ShareKey");
    // The second argument marks the link as the one the app was launched with. The handler then
    // leaves the store alone, as the count of 0 shows.
    handleNow(link, true);
    EXPECT_EQ(reads, 0);
    handleNow(link, false);
    // The answer comes back over the channel, so the share may arrive only after handleNow() has
    // returned.
    ASSERT_TRUE(waitUntil([&] { return !shared.isEmpty(); }));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(shared[0].type, QStringLiteral("media_text2"));
    EXPECT_EQ(shared[0].content, QStringLiteral("Shared words"));
    // Without a host side to the channel (as delivered), a share link does nothing.
    UserDefaultsUtils::instance().setMessenger(nullptr);
    // Clears the throttle left by the share above. Otherwise the unchanged count below could be
    // due to the window and not to the absent host.
    MyShareHandler::instance().resetForTests();
    handleNow(link, false);
    EXPECT_EQ(shared.size(), 1);
}

TEST_F(LinksTest, SharedImagesAreCappedAtTenAndBlanksAreCopiedAway)
{
    QList<SharedMedia::Attachment> twelve;
    // Twelve files, img0 to img11, two more than are taken. The files must exist, since paths that
    // lead nowhere are left out.
    for (int i = 0; i < 12; ++i)
        twelve.append({ makeFile(QStringLiteral("img%1.jpg").arg(i)), 0 });
    std::optional<ShareMediaData> data = MyShareHandler::instance().handleNow(media(twelve));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, QStringLiteral("media_image"));
    // The first ten are kept in their order, so the last one is img9, at index 9. The nine passed
    // further down stay under the cap and all come through.
    ASSERT_EQ(data->files.size(), 10);
    EXPECT_EQ(data->files.first(), twelve.first().path);
    EXPECT_EQ(data->files.last(), twelve.at(9).path);
    data = MyShareHandler::instance().handleNow(media(twelve.mid(0, 9)));
    EXPECT_EQ(data->files.size(), 9);

    // A "file://" address with a blank whose plain path exists: used, and copied to a name
    // without blanks.
    const QString blank = makeFile(QStringLiteral("my photo.png"), "png");
    // Three entries give two files: the address is turned into a path and copied, the plain path
    // is kept, and "/gone.jpg" drops out because no such file exists.
    data = MyShareHandler::instance().handleNow(
        media({ { QUrl::fromLocalFile(blank).toString(), 0 }, { twelve.first().path, 0 }, { QStringLiteral("/gone.jpg"), 0 } }));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->files.size(), 2);
    EXPECT_NE(data->files[0], blank);
    EXPECT_FALSE(QFileInfo(data->files[0]).fileName().contains(QLatin1Char(' ')));
    // The copy keeps the ending, so the file can still be recognised by its name.
    EXPECT_TRUE(data->files[0].endsWith(QStringLiteral(".png")));
    QFile copy(data->files[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("png"));
    EXPECT_EQ(data->files[1], twelve.first().path) << "a path without a blank stays";
    // The directory for such copies exists once a copy has been made.
    EXPECT_TRUE(QFileInfo(MyShareHandler::tmpDir()).isDir());
}

TEST_F(LinksTest, SharedFilesBecomeTheSourceKindTheirFileNames)
{
    const QString pdf = makeFile(QStringLiteral("report.pdf"));
    const QString movie = makeFile(QStringLiteral("clip.mov"));
    const QString word = makeFile(QStringLiteral("letter.docx"));
    const struct {
        QList<SharedMedia::Attachment> attachments;
        std::optional<QString> content;
        QString type;
        // Tells no file apart from an empty one: std::nullopt and an engaged empty QString are not
        // equal. Words alone give the first, words with an unusable document the second.
        std::optional<QString> file;
    } cases[] = {
        { { { pdf, 3 } }, std::nullopt, QStringLiteral("media_pdf2"), pdf },
        { { { movie, 1 } }, std::nullopt, QStringLiteral("media_uploaded_audio2"), movie },
        { {}, QStringLiteral("Just words"), QStringLiteral("media_text2"), std::nullopt },
        { { { word, 3 } }, QStringLiteral("with text"), QStringLiteral("media_text2"), QString() },
    };
    // The text is passed along unchanged in each case, so the Word file with words becomes a text
    // share instead of being refused.
    for (const auto& row : cases) {
        const std::optional<ShareMediaData> data = MyShareHandler::instance().handleNow(media(row.attachments, row.content));
        ASSERT_TRUE(data) << row.type.toStdString();
        EXPECT_EQ(data->type, row.type);
        EXPECT_EQ(data->file, row.file) << row.type.toStdString();
        EXPECT_EQ(data->content, row.content);
    }
    // A Word file with no text: nothing usable.
    EXPECT_EQ(MyShareHandler::instance().handleNow(media({ { word, 3 } })), std::nullopt);
    EXPECT_EQ(toast(), wTr(Msg::handlersShareNoMediaFoundOrMediaNotSupported));
}

TEST_F(LinksTest, ASecondShareWithinFiveSecondsIsDroppedAndTheKindIsReported)
{
    testsupport::ManualClock clock;
    MyShareHandler::instance().handle(media({}, QStringLiteral("first")));
    MyShareHandler::instance().handle(media({}, QStringLiteral("second")));
    // The announcement is made before handle() returns, so no wait is needed. The second share
    // came at the same instant and was dropped.
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].content, QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return !tracked().isEmpty(); }));
    EXPECT_EQ(tracked().first().value("type", std::string()), "media_text2");
    EXPECT_EQ(tracked().first().value("page", std::string()), "share_media");
    // As with links, the window is over once exactly its length has passed. This one is
    // MyShareHandler's own, separate from that for links.
    clock.advance(std::chrono::milliseconds(MyShareHandler::kThrottleMs));
    MyShareHandler::instance().handle(media({}, QStringLiteral("third")));
    EXPECT_EQ(shared.size(), 2);
}

// Files given to the app on its command line (its own, or a later start's, handed over) are
// shared-in media of the kind their content type names.
TEST_F(LinksTest, FilesGivenOnTheCommandLineAreSharedInMediaOfTheirKind)
{
    testsupport::ManualClock clock;
    const QString image = makeFile(QStringLiteral("shot.png"), QByteArray::fromHex("89504e470d0a1a0a"));
    const QString second = makeFile(QStringLiteral("more.jpg"));
    const QString pdf = makeFile(QStringLiteral("report.pdf"), "%PDF-1.4");
    const QString song = makeFile(QStringLiteral("song.mp3"));
    const QString movie = makeFile(QStringLiteral("clip.mp4"));
    const QString text = makeFile(QStringLiteral("notes.txt"));

    // Until a page that takes shares is there (the sign-in page shows), files wait for one: those
    // the app was started with and those handed over meanwhile arrive together, once.
    WAppLinks::instance().setLaunchFiles({ second });
    // Listening starts before any page takes shares, which leaves both the launch file and the
    // delivered one waiting.
    QObject scope;
    DeeplinkHandler::instance().listen(WAppLinks::instance(), &scope);
    WAppLinks::instance().deliverFiles({ image });
    EXPECT_TRUE(shared.isEmpty());
    auto home = std::make_unique<QObject>();
    // The page's arrival releases the waiting files as one share, those from the launch first, so
    // `second` stands before `image`.
    DeeplinkHandler::instance().takeSharesWith(home.get());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].type, QStringLiteral("media_image"));
    EXPECT_EQ(shared[0].files, (QStringList { second, image }));
    // Naming the same page again must not deliver the same files twice.
    DeeplinkHandler::instance().takeSharesWith(home.get());
    EXPECT_EQ(shared.size(), 1);
    // The share just delivered opened the throttle window. Without this step the first case below
    // would be dropped.
    clock.advance(std::chrono::milliseconds(MyShareHandler::kThrottleMs));

    struct Case {
        QStringList files;
        QString type;
        std::optional<QString> file;
        QStringList images;
    };
    // The first file decides the kind. With a movie before an image, the movie becomes the source
    // and the image is left out, so `images` is empty; only the image kind fills the list.
    const std::vector<Case> cases {
        { { image, second }, QStringLiteral("media_image"), std::nullopt, { image, second } },
        { { pdf }, QStringLiteral("media_pdf2"), pdf, {} },
        { { song }, QStringLiteral("media_uploaded_audio2"), song, {} },
        { { movie, image }, QStringLiteral("media_uploaded_audio2"), movie, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        shared.clear();
        WAppLinks::instance().deliverFiles(c.files);
        ASSERT_EQ(shared.size(), 1);
        EXPECT_EQ(shared[0].type, c.type);
        EXPECT_EQ(shared[0].file, c.file);
        EXPECT_EQ(shared[0].files, c.images);
        // Each delivery starts a new window, so the clock moves on before the next case and before
        // the text file after the loop.
        clock.advance(std::chrono::milliseconds(MyShareHandler::kThrottleMs));
    }
    // A kind the app does not take says so.
    shared.clear();
    WAppLinks::instance().deliverFiles({ text });
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(toast(), wTr(Msg::handlersShareNoMediaFoundOrMediaNotSupported));
    // Rules out the throttle as the reason for the silence below, leaving only the page's absence.
    clock.advance(std::chrono::milliseconds(MyShareHandler::kThrottleMs));

    // The page gone, files wait again.
    home.reset();
    // Destroying the page was enough, no call to the handler was needed; the file is held back
    // like those before the page came.
    WAppLinks::instance().deliverFiles({ pdf });
    EXPECT_TRUE(shared.isEmpty());
}

TEST_F(LinksTest, ABadlyDescribedAttachmentIsLeftOutAndTheOthersStillArrive)
{
    const QString first = makeFile(QStringLiteral("first.jpg"));
    const QString last = makeFile(QStringLiteral("last.jpg"));
    // Each entry is wrong in one way only. Where it has a usable path, that path is an existing
    // image, so an entry let through by mistake would raise the count to three.
    const struct {
        const char* what;
        Json entry;
    } bad[] = {
        { "no path", Json { { "type", 0 } } },
        { "a path that is no text", Json { { "path", 7 }, { "type", 0 } } },
        { "no type", Json { { "path", first.toStdString() } } },
        { "a type that is text", Json { { "path", first.toStdString() }, { "type", "image" } } },
        { "a type past the known kinds", Json { { "path", first.toStdString() }, { "type", 9 } } },
        { "a negative type", Json { { "path", first.toStdString() }, { "type", -1 } } },
        { "a fractional type", Json { { "path", first.toStdString() }, { "type", 0.5 } } },
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.what);
        // The bad entry stands between two good ones, so decoding has to go on past it to reach
        // `last`.
        const Json description { { "attachments",
            Json::array({ Json { { "path", first.toStdString() }, { "type", 0 } }, row.entry,
                Json { { "path", last.toStdString() }, { "type", 0 } } }) } };
        const SharedMedia decoded = SharedMedia::fromJson(description);
        ASSERT_EQ(decoded.attachments.size(), 2);
        // Gives each row a fresh handler, so no row depends on the one before it.
        MyShareHandler::instance().resetForTests();
        const std::optional<ShareMediaData> data = MyShareHandler::instance().handleNow(decoded);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->type, QStringLiteral("media_image"));
        EXPECT_EQ(data->files, QStringList({ first, last }));
    }
    // A bad first entry does not decide the kind: the first good one does.
    const QString pdf = makeFile(QStringLiteral("report.pdf"));
    // The dropped entry carries the type used for images above. The result is still a PDF share,
    // so the bad entry leaves no trace of its type.
    const SharedMedia decoded = SharedMedia::fromJson(Json { { "attachments",
        Json::array({ Json { { "type", 0 } }, Json { { "path", pdf.toStdString() }, { "type", 3 } } }) } });
    const std::optional<ShareMediaData> data = MyShareHandler::instance().handleNow(decoded);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, QStringLiteral("media_pdf2"));
    EXPECT_EQ(data->file, pdf);
}

TEST_F(LinksTest, AShareLinkWithOneBadAttachmentStillCreatesTheNotebookOfTheOthers)
{
    const QString image = makeFile(QStringLiteral("photo.jpg"));
    engine::LocalMessenger messenger;
    UserDefaultsUtils::instance().setMessenger(&messenger.appSide());
    const engine::MethodChannel host(&messenger.hostSide(), QStringLiteral("w_user_defaults_utils"));
    // Serialized to text, because the host's answer is a string. The first attachment has no path
    // and the second is a real image.
    const QString stored = QString::fromStdString(Json { { "attachments",
        Json::array({ Json { { "type", 2 } }, Json { { "path", image.toStdString() }, { "type", 0 } } }) } }
                                                      .dump());
    host.setMethodCallHandler(
        [&](const engine::MethodCall&, const engine::MethodResult& result) { result.success(stored); });
    // Takes the whole way from the link over the channel and the decoding to the announcement,
    // where the test before began at the decoded JSON.
    handleNow(QStringLiteral("pvnshare://open?dataUrl=sharemedia&key=ShareKey"), false);
    ASSERT_TRUE(waitUntil([&] { return !shared.isEmpty(); }));
    EXPECT_EQ(shared[0].type, QStringLiteral("media_image"));
    // One image is left, and it is still announced in the list of files, as several would be.
    EXPECT_EQ(shared[0].files, QStringList({ image }));
}
