// The viewer of posts made of images against the stand-in server: the progress screen and its
// polling on the kit's clock, the failed and ready states, and sharing as link, PNG and PDF.
#include "export/publish_fixture.h"

#include "data/extensions/post_model_extension.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_day_utils.h"
#include "kit/w_path_utils.h"
#include "notebooks/content/progress_bar.h"
#include "outputs/slides/image_slide_details_page.h"
#include "shell/layout/page_layout.h"
#include "outputs/slides/slide_image.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/transcript_sheet.h"
#include "ui_kit/widgets/image_watermark.h"
#include "ui_kit/widgets/w_text.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace publishtest;
using testsupport::waitUntil;
using testsupport::watch;

namespace {

// A picture in one flat colour, so a test can recognise it in a PNG or PDF by a single pixel.
QByteArray slideViewerPng(QColor color, QSize size = QSize(320, 180))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The "slide-*" share folders left in `temp`.
QStringList slideViewerFolders(const QString& temp)
{
    return QDir(temp).entryList({ QStringLiteral("slide-*") }, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Two clocks are at work here. nowMs is the time of day, from which a post's age is reckoned, and
// it stands still unless a test changes it. advance() moves just the kit clock, which drives
// polling, animations and delayed deletion. A post therefore does not grow older while its polls
// tick by.
class ImageSlideViewerTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        // Reads the member at each call, and holds the fixture's address, so TearDown has to take
        // the clock out again.
        WDayUtils::setClockForTesting([this] { return nowMs; });
        // The app always takes the tablet layout on this platform.
        WScreenUtil::instance().setTabletLayout(true);
        // Shared files go below tempDir, where the tests can look for folders left over.
        WPathUtils::instance().setDirectoriesForTesting(appDir.path(), tempDir.path());
        share = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(share);
        overlayWindow = std::make_unique<QWidget>();
        overlayHost = WLoadingUtils::init()(overlayWindow.get());
        // Lets show() lay the overlay out as a real window without one appearing on the screen.
        overlayHost->setAttribute(Qt::WA_DontShowOnScreen, true);
        overlayHost->resize(900, 700);
        overlayHost->show();
        // With -1 a post with stat 3 stays in the making however often it is asked for. With 2 it
        // is still being made for two polls and ready at the third.
        server.store().postLoadingPolls = -1;
        mountConfig({ { "publish_post_share_link_template", "https://site.example/{slug}/p/{id}" } });
    }
    void TearDown() override
    {
        // The overlay is dismissed while the window that carries it still exists.
        WLoadingUtils::dismiss();
        overlayWindow.reset();
        WPlatformServices::reset();
        WDayUtils::setClockForTesting({});
        WScreenUtil::instance().setTabletLayout(false);
        PublishFixture::TearDown();
    }

    // Moves the kit clock, then handles the events this has set off, so the effects are there when
    // it returns. Network answers may take longer, which is why the tests wait for those.
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }
    // An image object on the stand-in's file store; its address as a post keeps it.
    QString putImage(const QString& key, QColor color)
    {
        // The key "posts/one.png" is served at "/files/posts/one.png".
        server.putObject(key, slideViewerPng(color), "image/png");
        return server.baseUrl() + QStringLiteral("/files/") + key;
    }
    // The tests use stat 3 for a post being made, 1 for a finished one and -1 for a failed one. A
    // createdMs of 0 means created now.
    PostModel addPost(qint64 stat, QStringList images = {}, std::optional<QString> message = std::nullopt,
        qint64 createdMs = 0)
    {
        Json payload { { "type", 4 }, { "images", Json::array() }, { "config", { { "orientation", "horizontal" } } } };
        for (const QString& image : images)
            payload["images"].push_back(image.toStdString());
        if (message)
            payload["message"] = message->toStdString();
        Json record { { "uid", kUserId }, { "type", 4 }, { "stat", stat }, { "title", "Deck" }, { "payload", payload } };
        // The model is read back from the stored record, so it carries the id the server gave it.
        Json stored = server.addRecord("zub_posts", record);
        PostModel post = PostModel::fromJson(stored);
        // Set on the returned model only. The record on the server was stored before this and does
        // not get the time.
        post.created_time = WDateTime::fromMillisecondsSinceEpoch(createdMs ? createdMs : nowMs);
        return post;
    }
    int polls() const
    {
        int count = 0;
        // The path is compared in full, so requests to longer paths do not count as polls.
        for (const LoggedRequest& logged : server.requests("/rest/zub_posts/0", "GET"))
            count += logged.path == QLatin1String("/rest/zub_posts/0") ? 1 : 0;
        return count;
    }
    // One step of 16 ms after the push, so the page has had a first frame before a test looks at
    // it.
    ImageSlideDetailsPage* open(const PostModel& post)
    {
        auto* page = push(new ImageSlideDetailsPage(post));
        advance(16);
        return page;
    }
    bool loaded(ImageSlideDetailsPage* page)
    {
        return waitUntil([&] {
            // slideImage() is null while the post is being made, so it is tested before its state
            // is read.
            QApplication::processEvents();
            return page->slideImage() && page->slideImage()->view()->image()->state() == WImage::State::loaded;
        });
    }
    // Counts requests, not events: a request whose body names the type twice still adds one.
    int tracked(const char* type) const
    {
        int count = 0;
        for (const LoggedRequest& logged : server.requests("/rest/zub_track", "POST"))
            count += logged.body.contains(type) ? 1 : 0;
        return count;
    }

    qint64 nowMs = 1'750'000'000'000;
    QTemporaryDir appDir;
    QTemporaryDir tempDir;
    std::shared_ptr<WFakeShareSheet> share;
    std::unique_ptr<QWidget> overlayWindow;
    QWidget* overlayHost = nullptr;
};

} // namespace

TEST_F(ImageSlideViewerTest, ProgressAndStageFollowTheTimeSinceCreation)
{
    struct Case {
        qint64 seconds;
        double progress;
        const char* stage;
    };
    // These values follow the age divided by 30 s, held between 0.04 and 0.99. At 15 s that is
    // 0.5, still the second stage; at 16 s it is 0.533 and the third begins. At 30 s it would be
    // 1, but the bar stops at 0.99 since the post is not finished.
    const Case cases[] = {
        { 0, 0.04, "sheet.slide_config.loading.extracting_key_points" },
        { 15, 0.5, "sheet.slide_config.loading.generating_infographic" },
        { 16, 16.0 / 30, "sheet.slide_config.loading.designing_visuals" },
        { 30, 0.99, "sheet.slide_config.loading.designing_visuals" },
        { 300, 0.99, "sheet.slide_config.loading.designing_visuals" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const WDateTime created = WDateTime::fromMillisecondsSinceEpoch(nowMs - c.seconds * 1000);
        const double progress = ImageSlideDetailsPage::progressOf(created, nowMs);
        EXPECT_NEAR(progress, c.progress, 1e-9);
        EXPECT_EQ(ImageSlideDetailsPage::stageKeyOf(progress), QString::fromLatin1(c.stage));
    }
    // Without a creation time the progress stays at its lower limit.
    EXPECT_NEAR(ImageSlideDetailsPage::progressOf(std::nullopt, nowMs), 0.04, 1e-9);

    // On screen: the stage text and the bar of a post made 15 s ago.
    ImageSlideDetailsPage* page = open(addPost(3, {}, std::nullopt, nowMs - 15'000));
    ASSERT_TRUE(page->stageText());
    EXPECT_EQ(page->stageText()->text(), wTr(Msg::sheetSlideConfigLoadingGeneratingInfographic));
    // Exactly 0.5 although the page has run for a frame, because the time of day has not moved.
    EXPECT_NEAR(page->progressBar()->value(), 0.5, 1e-9);
}

TEST_F(ImageSlideViewerTest, APostMadeAtTheThirdPollShowsItsImageAndPollingStops)
{
    const QString image = putImage("posts/one.png", Qt::red);
    server.store().postLoadingPolls = 2;
    // The post has its image from the start, so it is the stat and not the image list that decides
    // whether the progress screen is shown.
    PostModel post = addPost(3, { image });
    ImageSlideDetailsPage* page = open(post);
    EXPECT_TRUE(page->stageText());
    for (int tick = 1; tick <= 2; ++tick) {
        advance(5000);
        // Each poll has to arrive before the clock moves on, so that ticks and requests can be
        // matched one to one.
        ASSERT_TRUE(waitUntil([&] { return polls() == tick; }));
        EXPECT_TRUE(page->stageText()) << "still being made after poll " << tick;
    }
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return page->slideImage() != nullptr; }));
    EXPECT_EQ(polls(), 3);
    EXPECT_EQ(page->post().stat, 1);
    EXPECT_TRUE(loaded(page));
    // Time enough for six more polls at one every 5 s.
    advance(30'000);
    QApplication::processEvents();
    EXPECT_EQ(polls(), 3) << "no request once the post is ready";
    EXPECT_FALSE(page->isPolling());
}

TEST_F(ImageSlideViewerTest, AStuckPostIsAsked34TimesThenOnlyTheRefreshAsks)
{
    ImageSlideDetailsPage* page = open(addPost(3));
    // 40 ticks make 200 s. Polling ends after the 34th, at 170 s, so the last six ticks must add
    // nothing.
    for (int tick = 1; tick <= 40; ++tick) {
        advance(5000);
        if (tick <= 34) {
            ASSERT_TRUE(waitUntil([&] { return polls() == tick; })) << tick;
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(polls(), 34);
    EXPECT_FALSE(page->isPolling());
    EXPECT_TRUE(page->stageText());

    // The refresh pill still asks, and shows the post as the server has it now.
    const QString image = putImage(QStringLiteral("slides/late.png"), Qt::darkCyan);
    // Finishes the post on the server behind the page's back. As polling has stopped, only a
    // refresh can find out.
    server.store().upsert(QStringLiteral("zub_posts"), *page->post().id,
        { { "stat", 1 },
            { "payload",
                { { "type", 4 }, { "images", { image.toStdString() } },
                    { "config", { { "orientation", "horizontal" } } } } } });
    auto refreshing = watch(page->refresh());
    // The clock is stepped inside the waits, so whatever the refresh has to wait for on the kit
    // clock can pass.
    EXPECT_TRUE(waitUntil([&] {
        advance(16);
        return polls() == 35;
    }, 20000));
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return refreshing->done;
    }));
    EXPECT_EQ(page->post().stat, 1);
    EXPECT_FALSE(page->stageText()) << "no longer shown as being made";
    EXPECT_TRUE(loaded(page));
    advance(30'000);
    EXPECT_EQ(polls(), 35) << "a made post is not asked for again";
}

TEST_F(ImageSlideViewerTest, AFailedPollIsLoggedAndPollingGoesOnClosingCancelsTheRequest)
{
    server.script("GET", "/rest/zub_posts/0", Scripted::apiError(500, QStringLiteral("busy")).times(1));
    // Opened through the static method, whose task ends when the page closes. That lets the test
    // check the end of the opening too.
    auto opening = watch(ImageSlideDetailsPage::open(host, addPost(3)));
    advance(16);
    ImageSlideDetailsPage* page = top<ImageSlideDetailsPage>();
    ASSERT_TRUE(page);
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return polls() >= 1; }));
    // The count is compared with this value and not with a fixed number, so it does not matter how
    // many requests the failed poll took.
    const int afterFailure = polls();
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return polls() > afterFailure; })) << "the next tick asks again";
    EXPECT_TRUE(page->isPolling());
    EXPECT_TRUE(page->stageText());

    // From here on the server keeps the poll unanswered, so the page is closed with a request
    // under way.
    server.script("GET", "/rest/zub_posts/0", Scripted::hold());
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    const int beforeClose = polls();
    // Fetched before the page goes. The test's own pointer keeps the token readable after the page
    // has dropped it.
    const WCancelTokenPtr token = page->pollToken();
    ASSERT_TRUE(token);
    WNavigatorUtils::safePop(page);
    advance(500);
    ASSERT_TRUE(waitUntil([&] { return top<ImageSlideDetailsPage>() == nullptr && opening->done; }));
    EXPECT_TRUE(token->isCancelled()) << "closing cancels the latest request";
    // The late answer meets a closed page and must not start the polling again.
    server.releaseHeld();
    advance(30'000);
    QApplication::processEvents();
    EXPECT_EQ(polls(), beforeClose) << "closed: no more polls";
}

namespace {

// Records each request in order, so the tests can check both what was asked for and how often.
class SlideViewerOrientation : public WOrientationService {
public:
    void setPreferredOrientations(QList<WDeviceOrientation> orientations) override { requests.append(orientations); }
    QList<QList<WDeviceOrientation>> requests;
};

} // namespace

// On a phone-sized layout the viewer lets the device turn while it is shown and asks for portrait
// once it closes; with the tablet layout (the desktop) it asks nothing.
TEST_F(ImageSlideViewerTest, ThePageAllowsLandscapeOnlyWhileShownOnAPhoneLayout)
{
    auto orientation = std::make_shared<SlideViewerOrientation>();
    WPlatformServices::setOrientation(orientation);
    const auto drawFrame = [&] {
        host->window()->repaint();
        advance(16);
    };
    // Waits until the page is really destroyed and not merely popped. Its deletion is deferred, so
    // the event is delivered by hand in each round, and the QPointer turns null when it is done.
    const auto closeAndWait = [&](ImageSlideDetailsPage* shown) {
        const QPointer<ImageSlideDetailsPage> closing(shown);
        WNavigatorUtils::safePop(shown);
        return waitUntil([&] {
            advance(100);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closing.isNull();
        });
    };
    // The tablet layout from SetUp comes first: opening and closing a page must leave the list
    // empty. Failed posts are used, so no polling runs alongside.
    ASSERT_TRUE(closeAndWait(open(addPost(-1))));
    drawFrame();
    EXPECT_TRUE(orientation->requests.isEmpty());

    WScreenUtil::instance().setTabletLayout(false);
    ImageSlideDetailsPage* page = open(addPost(-1));
    drawFrame();
    using O = WDeviceOrientation;
    const QList<O> any { O::portraitUp, O::landscapeLeft, O::landscapeRight };
    // A single request while the page is shown, even after it has been drawn again.
    ASSERT_EQ(orientation->requests, QList<QList<O>> { any });
    ASSERT_TRUE(closeAndWait(page));
    drawFrame();
    // Closing adds portrait alone, as a second and last request.
    EXPECT_EQ(orientation->requests, (QList<QList<O>> { any, { O::portraitUp } }));
}

TEST_F(ImageSlideViewerTest, AFailedPostSaysWhy)
{
    ImageSlideDetailsPage* page = open(addPost(-1, {}, QStringLiteral("Too long")));
    ASSERT_TRUE(page->errorText());
    EXPECT_EQ(page->errorText()->text(), QStringLiteral("Error: Too long"));
    // With no message in the payload, the general error text takes its place in the same "Error:
    // ..." pattern.
    ImageSlideDetailsPage* plain = open(addPost(-1));
    ASSERT_TRUE(plain->errorText());
    EXPECT_EQ(plain->errorText()->text(), wTr(Msg::messagesErrorX, { { "x", wTr(Msg::messageTmpError) } }));
    // Four polling intervals pass, and a failed post is not asked for in any of them.
    advance(20'000);
    EXPECT_EQ(polls(), 0);
}

TEST_F(ImageSlideViewerTest, TilesFollowTheNumberOfImagesAndTheLinkIsSharedOrCopied)
{
    const auto ids = [](const QList<CommonShareItem>& items) {
        QStringList out;
        for (const CommonShareItem& item : items)
            out.append(item.id);
        return out;
    };
    // The choice depends on the number of images alone, so names that lead nowhere will do. One
    // image is offered as a picture, three as a PDF, and the link is there in each case.
    EXPECT_EQ(ids(ImageSlideDetailsPage::shareItems(addPost(1))), QStringList { "link" });
    EXPECT_EQ(ids(ImageSlideDetailsPage::shareItems(addPost(1, { "a" }))), (QStringList { "link", "image" }));
    EXPECT_EQ(ids(ImageSlideDetailsPage::shareItems(addPost(1, { "a", "b", "c" }))), (QStringList { "link", "pdf" }));
    EXPECT_TRUE(ImageSlideDetailsPage::shareItems(addPost(1, { "a" })).at(1).showMore);

    await(provider->setProfile(PublishProfileModel::fromJson({ { "slug", "ann" } })));
    const PostModel post = addPost(3);
    ImageSlideDetailsPage* page = open(post);
    const QString link = QStringLiteral("https://site.example/ann/p/%1").arg(*post.id);
    // Shared twice on purpose: the same link again must not log a second event, which is checked
    // further down.
    await(page->shareLink());
    await(page->shareLink());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    ASSERT_TRUE(waitUntil([&] { return tracked("pt_share_link") >= 1; }));
    // Cleared because copyLink puts the same link there, and an old one would hide a copy that did
    // nothing.
    QGuiApplication::clipboard()->clear();
    await(page->copyLink());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    ASSERT_TRUE(waitUntil([&] { return tracked("pt_copy_link") == 1; }));
    // Gives a second share event time to be sent, so that the count of one below means something.
    advance(1000);
    EXPECT_EQ(tracked("pt_share_link"), 1) << "one event for identical shares";

    // The share icon opens the sheet even while the post is being made; the pill copies.
    testsupport::tapCentre(page->shareButton());
    advance(400);
    auto* sheet = navigator->findChild<CommonShareSheet*>();
    ASSERT_TRUE(sheet);
    // The post has no images yet, so the link is its only tile.
    ASSERT_EQ(sheet->tiles().size(), 1);
    auto* pill = sheet->findChild<QWidget*>(QStringLiteral("copyLink"));
    ASSERT_TRUE(pill);
    QGuiApplication::clipboard()->clear();
    testsupport::tapCentre(pill);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == link; }));
}

TEST_F(ImageSlideViewerTest, ThreeImagesShareAsAThreePagePdfInOrderDeletedAfter4s)
{
    const QStringList images { putImage("posts/r.png", Qt::red), putImage("posts/g.png", Qt::green),
        putImage("posts/b.png", Qt::blue) };
    ImageSlideDetailsPage* page = open(addPost(1, images));
    // The fake keeps the share open until release(), so the PDF stays in place while the tools
    // below read it.
    share->hold = true;
    auto sharing = watch(page->sharePdf());
    ASSERT_TRUE(waitUntil([&] { return share->requests.size() == 1; }));
    const QString path = share->requests.front().files.value(0);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Deck.pdf"))) << "named after the post";

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { path });
    ASSERT_TRUE(info.waitForFinished(30000));
    // The word boundary keeps a count such as 30 from passing as 3.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\b")));
    QTemporaryDir pages;
    QProcess render;
    // A very low resolution is enough, as only the colour in the middle of each page is read.
    render.start(QStringLiteral("pdftoppm"), { "-png", "-r", "10", path, pages.filePath("p") });
    ASSERT_TRUE(render.waitForFinished(30000));
    // Sorted by name, which for p-1 to p-3 is also the order of the pages.
    const QStringList files = QDir(pages.path()).entryList({ "p-*.png" }, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    const QList<QColor> colours { Qt::red, Qt::green, Qt::blue };
    for (int i = 0; i < 3; ++i) {
        const QImage shot(pages.filePath(files[i]));
        const QColor middle = shot.pixelColor(shot.rect().center());
        // A small tolerance, since the colours pass through the PDF and its rendering.
        EXPECT_NEAR(middle.red(), colours[i].red(), 8) << i;
        EXPECT_NEAR(middle.green(), colours[i].green(), 8) << i;
        EXPECT_NEAR(middle.blue(), colours[i].blue(), 8) << i;
    }

    share->release();
    ASSERT_TRUE(waitUntil([&] { return sharing->done; }));
    EXPECT_FALSE(sharing->error);
    // The delay runs from the end of the share. 3900 ms is just short of the 4 s and the further
    // 200 ms just past them, so a deletion that is too early fails as well as one that is too
    // late.
    advance(3900);
    EXPECT_TRUE(QFile::exists(path));
    advance(200);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(slideViewerFolders(tempDir.path()).isEmpty());
}

TEST_F(ImageSlideViewerTest, ACancelledDownloadLeavesNothing)
{
    const QStringList images { putImage("posts/c1.png", Qt::red), putImage("posts/c2.png", Qt::green) };
    // The first image arrives and the second is held, so the cancel falls in the middle of the
    // download.
    server.script("/files/posts/c2.png", Scripted::hold());
    ImageSlideDetailsPage* page = open(addPost(1, images));
    auto sharing = watch(page->sharePdf());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Looks the panel up afresh at each call and allows for there being none, since the overlay
    // makes and removes it on its own.
    const auto content = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    };
    // The cancel button is not offered until this delay has passed.
    advance(WLoadingUtils::kAsyncLoadingCancelDelayMs + 100);
    ASSERT_TRUE(content());
    ASSERT_TRUE(content()->isCancelOffered());
    content()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sharing->done; }));
    // A cancelled share ends with an error, unlike a finished one.
    EXPECT_TRUE(sharing->error);
    // The held image arrives after all, and must lead neither to a share nor to a new folder.
    server.releaseHeld();
    advance(10'000);
    EXPECT_TRUE(share->requests.empty());
    EXPECT_TRUE(slideViewerFolders(tempDir.path()).isEmpty());
}

TEST_F(ImageSlideViewerTest, TheImageSharesAsAPngWithOrWithoutTheStamp)
{
    const QString image = putImage("posts/solo.png", Qt::red);
    ImageSlideDetailsPage* page = open(addPost(1, { image }));
    ASSERT_TRUE(loaded(page));
    SlideImage* view = page->slideImage();
    ASSERT_TRUE(view->view()->watermark());

    share->hold = true;
    auto first = watch(page->handleShareImage(false));
    // Started while the first share is still running. It ends at once, without an error and
    // without a request of its own.
    auto ignored = watch(page->handleShareImage(true));
    ASSERT_TRUE(waitUntil([&] { return ignored->done; }));
    EXPECT_FALSE(ignored->error);
    // The capture waits this long on the kit clock, so no share request can come before the step.
    advance(SlideImage::kCaptureDelayMs);
    ASSERT_TRUE(waitUntil([&] { return share->requests.size() == 1; }));
    EXPECT_TRUE(view->view()->watermark()->isVisibleTo(view->view())) << "the visible copy keeps its stamp";
    const QString plainPath = share->requests.front().files.value(0);
    EXPECT_TRUE(plainPath.endsWith(QStringLiteral("/Deck.png"))) << "named after the post";
    const QImage plain(plainPath);
    ASSERT_FALSE(plain.isNull());
    // 3.5 times the laid-out width; no black strip at the foot.
    EXPECT_EQ(plain.width(), int(std::ceil(std::lround(view->view()->widths().image) * SlideImage::kCaptureRatio)));
    // Two pixels above the foot, where the stamp's black strip would be if it had been captured.
    EXPECT_EQ(plain.pixelColor(plain.width() / 2, plain.height() - 2), QColor(Qt::red));
    share->release();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    // The export without the stamp has put the setting back, so the next capture is not affected
    // by it.
    EXPECT_TRUE(view->captureWatermark());
    EXPECT_EQ(share->requests.size(), 1u) << "the second share while one ran was ignored";

    // With the stamp: the strip's black at the foot. Both files live until their own delays.
    advance(2100);
    auto second = watch(page->handleShareImage(true));
    advance(SlideImage::kCaptureDelayMs);
    ASSERT_TRUE(waitUntil([&] { return share->requests.size() == 2; }));
    const QString stampedPath = share->requests.back().files.value(0);
    // Each share has a folder of its own, so files named after the same post do not overwrite each
    // other.
    EXPECT_NE(QFileInfo(stampedPath).dir(), QFileInfo(plainPath).dir());
    EXPECT_TRUE(QFile::exists(plainPath));
    const QImage stamped(stampedPath);
    // Taken near the left edge, where the strip shows its plain black.
    EXPECT_EQ(stamped.pixelColor(2, stamped.height() - 2), QColor(Qt::black));
    EXPECT_GT(stamped.height(), plain.height());
    share->release();
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    // Together with the 2100 ms above this passes the first file's 3 s, but it is only 1 s into
    // the second's.
    advance(1000);
    EXPECT_FALSE(QFile::exists(plainPath)) << "3 s after its share";
    EXPECT_TRUE(QFile::exists(stampedPath));
    advance(2100);
    EXPECT_FALSE(QFile::exists(stampedPath));
}

TEST_F(ImageSlideViewerTest, TheImageTilesMoreButtonAsksForTheWatermark)
{
    const QString image = putImage("posts/more.png", Qt::red);
    ImageSlideDetailsPage* page = open(addPost(1, { image }));
    ASSERT_TRUE(loaded(page));
    testsupport::tapCentre(page->shareButton());
    advance(400);
    auto* sheet = navigator->findChild<CommonShareSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->tiles().size(), 2);
    // Index 1 is the image tile, as the link always comes first.
    ASSERT_TRUE(sheet->moreControls().at(1));
    testsupport::tapCentre(sheet->moreControls().at(1));
    advance(400);
    TranscriptSheet* options = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        options = navigator->findChild<TranscriptSheet*>();
        return options != nullptr;
    }));
    EXPECT_EQ(options->rowKeys(), QStringList { QString(Msg::sheetShareWithWatermark) });
    // The watermark row is on to begin with, so this tap turns it off. The red foot of the shared
    // picture below proves it.
    testsupport::tapCentre(options->rows().first());
    testsupport::tapCentre(options->continueButton());
    advance(SlideImage::kCaptureDelayMs + 16);
    ASSERT_TRUE(waitUntil([&] { return share->requests.size() == 1; }));
    // The share is not held here, but the file can still be read: its deletion waits for the kit
    // clock, which stands still.
    const QImage plain(share->requests.front().files.value(0));
    EXPECT_EQ(plain.pixelColor(plain.width() / 2, plain.height() - 2), QColor(Qt::red));
}

TEST_F(ImageSlideViewerTest, Snapshots)
{
    // Declared outside the loop so that dark mode holds through the whole second pass.
    std::unique_ptr<WThemeModeSwitcher> dark;
    const QString image = putImage("posts/snap.png", QColor(0x3B82F6));
    for (const bool isDark : { false, true }) {
        if (isDark) {
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
            // A new navigator, so the dark pass does not go on with widgets built in light mode.
            openNavigator();
        }
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        struct Shot {
            const char* name;
            PostModel post;
        };
        const Shot shots[] = {
            { "making", addPost(3, {}, std::nullopt, nowMs - 12'000) },
            { "failed", addPost(-1, {}, QStringLiteral("The notes were too short.")) },
            { "shown", addPost(1, { image }) },
        };
        for (const Shot& shot : shots) {
            ImageSlideDetailsPage* page = open(shot.post);
            if (QLatin1String(shot.name) == QLatin1String("shown")) {
                ASSERT_TRUE(loaded(page));
                advance(16);
                // Wide space, 16:9: the picture takes the height less 22 units.
                const SlideImageView::Widths widths = page->slideImage()->view()->widths();
                // Equal widths mean that the stamp's strip is exactly as wide as the picture above
                // it.
                EXPECT_NEAR(widths.image, widths.watermark, 1e-9);
            }
            // The title sits on the back control's line.
            const QRect back(page->frame()->backControl()->mapTo(page, QPoint()), page->frame()->backControl()->size());
            const QRect title(page->frame()->titleText()->mapTo(page, QPoint()), page->frame()->titleText()->size());
            EXPECT_NEAR(back.center().y(), title.center().y(), 3);
            EXPECT_FALSE(testsupport::writeSnapshot(navigator.get(),
                QStringLiteral("image_slide_details_%1_%2").arg(shot.name, mode)).isNull());
            // Each page is closed and given time to leave before the next one opens, so it cannot
            // show up in that picture.
            WNavigatorUtils::safePop(page);
            advance(500);
        }
        ImageSlideDetailsPage* page = open(addPost(1, { image }));
        ASSERT_TRUE(loaded(page));
        testsupport::tapCentre(page->shareButton());
        advance(400);
        ASSERT_TRUE(navigator->findChild<CommonShareSheet*>());
        EXPECT_FALSE(
            testsupport::writeSnapshot(navigator.get(), QStringLiteral("image_slide_share_sheet_") + mode).isNull());
        // The sheet lies on top of the page, so it is closed first.
        WNavigatorUtils::safePop(navigator->findChild<CommonShareSheet*>());
        advance(500);
        WNavigatorUtils::safePop(page);
        advance(500);
    }
}
