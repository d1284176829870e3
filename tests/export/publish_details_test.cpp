// The publish details page and its post history against the stand-in server: paging, polling
// the posts being made on the kit's clock, deleting and opening posts.
#include "publish_fixture.h"

#include "export/publish/post_model_links.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_post_list.h"
#include "export/publish/publish_post_openers.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_http_client.h"
#include "shell/services/export_services.h"
#include "support/manual_clock.h"
#include "support/web_host_in_force.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/tiles/w_swipe_action_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace publishtest;

namespace {

// Drives the publish page, its post list and the openers against a scripted local server, with
// time moved by hand. A test seeds records in the server's store, opens the page, then triggers an
// action or a clock tick and checks the rows together with the logged requests. The helpers count
// requests from the start of the test, so list loads and polls add up in the same GET total.
// Records that the first load should show must be added before the page is opened, and a tick's
// request must be answered before the rows are read.
class PublishDetailsTest : public PublishFixture {
protected:
    // The base set-up runs first; the -1 then keeps the server from finishing a post on its own,
    // so a post with stat 3 changes only through an upsert or a scripted answer.
    void SetUp() override
    {
        PublishFixture::SetUp();
        // Posts being made stay so until a test changes them.
        server.store().postLoadingPolls = -1;
    }
    // The two openers are static and would outlive the test. OpeningRules installs one that
    // captures a local list by reference, so it must be cleared before another test can open a
    // post through it.
    void TearDown() override
    {
        PublishPostOpeners::imageViewer = {};
        PublishPostOpeners::shortVideoPage = {};
        PublishFixture::TearDown();
    }

    // Writes the record straight into the server's store and returns it with its id, which tests
    // need for row keys and paths. In these tests stat 1 is published, 3 is being made and 0 is a
    // draft.
    Json addPost(const QString& title, qint64 stat, qint64 type = 3)
    {
        return server.addRecord(
            "zub_posts", { { "uid", kUserId }, { "title", title.toStdString() }, { "stat", stat }, { "type", type } });
    }
    // The page, its first load answered.
    PublishDetailsPage* openPage(std::optional<PostModel> post = std::nullopt)
    {
        // The 16 ms step lets work scheduled on the manual clock run, and the wait then covers the
        // first list load. Since the wait is for a total of one GET, it only proves a load for the
        // first page opened in a test.
        auto* page = push(new PublishDetailsPage(std::move(post)));
        clock.advance(std::chrono::milliseconds(16));
        waitRequests("GET", 1);
        return page;
    }
    // Keeps only the exact collection path. Polls are GETs to the same table under /0, so without
    // this filter they would be counted as page loads.
    QList<LoggedRequest> listRequests() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : requestsTo("zub_posts", "GET"))
            if (logged.path == QLatin1String("/rest/zub_posts"))
                out.append(logged);
        return out;
    }
    // The counterpart of listRequests(): a poll is recognised by the fixed /0 path, while the
    // posts it asks about travel in the "ids" query values.
    QList<LoggedRequest> pollRequests() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : requestsTo("zub_posts", "GET"))
            if (logged.path == QLatin1String("/rest/zub_posts/0"))
                out.append(logged);
        return out;
    }
    // Waits until the server got `count` requests of that method to the posts, and the answers ran.
    void waitRequests(const QString& method, int count)
    {
        // `count` is a running total, not a number of new requests: after one list load and one
        // poll a caller passes 2. Reaching the total only shows that the server was asked, hence
        // the settle() that follows.
        ASSERT_TRUE(testsupport::waitUntil([&] { return requestsTo("zub_posts", method).size() >= count; }));
        settle();
    }
    // Every open call answered and what the answers started has run.
    static void settle()
    {
        // Qt makes a reply the child of its manager, so the open calls can be found there without
        // the page's help. An aborted reply counts as finished too.
        const auto open = [] {
            for (QNetworkReply* reply : WHttpClient::manager().findChildren<QNetworkReply*>())
                if (!reply->isFinished())
                    return true;
            return false;
        };
        ASSERT_TRUE(testsupport::waitUntil([&] { return !open(); }));
        // A finished reply may resume a coroutine that posts further events, so one pass over the
        // queue could stop half way. Ten passes let such chains run out before the rows are
        // checked.
        for (int i = 0; i < 10; ++i)
            kittest::drainEvents();
    }
    // Row names have the form id_stat, so comparing keys checks which posts are shown, their order
    // and their state at once. Post 7 being made is "7_3" and becomes "7_1" when published.
    static QStringList rowKeys(PublishPostList* list)
    {
        QStringList keys;
        for (QWidget* row : list->rows())
            keys.append(row->objectName());
        return keys;
    }
    // The status of a plain GET of a web page, with its body when asked for.
    static int pageStatus(const QString& url, QByteArray* body = nullptr)
    {
        // A manager of its own keeps these page fetches out of the replies settle() looks at. It
        // is declared before the reply, so the reply is destroyed first.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        // Zero stands for no answer in time. A reply that failed without an HTTP status also gives
        // 0, because the missing attribute converts to 0.
        if (!testsupport::waitUntil([&] { return reply->isFinished(); }))
            return 0;
        if (body)
            *body = reply->readAll();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Moves exactly one polling period, so one call stands for one tick. The request it may start
    // still needs waitRequests() before its result can be checked.
    void advancePoll() { clock.advance(std::chrono::milliseconds(PublishPostList::kPollMs)); }

    // As a member it exists before SetUp() and outlasts TearDown(), so a page is never open
    // without it.
    testsupport::ManualClock clock;
};

} // namespace

TEST_F(PublishDetailsTest, LoadsPagesUntilNoMoreAndRefreshReplacesTheList)
{
    // Twelve posts against a limit of ten give one full page and a second with two rows, which is
    // what ends paging.
    for (int i = 1; i <= 12; ++i)
        addPost(QStringLiteral("Post %1").arg(i), 1);
    PublishPostList* list = openPage()->list();
    ASSERT_EQ(listRequests().size(), 1);
    EXPECT_EQ(listRequests().first().queryValue("page"), "0");
    EXPECT_EQ(listRequests().first().queryValue("limit"), "10");
    EXPECT_EQ(listRequests().first().queryValue("v"), "3");
    EXPECT_EQ(list->stat(), WStat::success);
    EXPECT_EQ(list->rows().size(), 10);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->posts().first().title, "Post 12") << "newest first";
    ASSERT_NE(list->footer(), nullptr);

    // Started without awaiting it, then followed through the request count: the second GET brings
    // the rows from 10 to 12.
    spawn(list->loadMore(), QStringLiteral("test"));
    waitRequests("GET", 2);
    EXPECT_EQ(list->rows().size(), 12);
    EXPECT_FALSE(list->hasMore());
    EXPECT_EQ(list->refreshController()->loadState(), WRefreshController::LoadState::noMore);

    // Nothing more to load: reaching the end again sends nothing.
    await(list->loadMore());
    EXPECT_EQ(listRequests().size(), 2);

    addPost("Post 13", 1);
    await(list->refresh());
    EXPECT_EQ(listRequests().size(), 3);
    EXPECT_EQ(listRequests().last().queryValue("page"), "0");
    // Falling from 12 rows to 10 shows that a refresh drops the later page instead of merging into
    // it. With 13 posts stored there is again more to load.
    EXPECT_EQ(list->rows().size(), 10);
    EXPECT_EQ(list->posts().first().title, "Post 13");
    EXPECT_TRUE(list->hasMore());
}

TEST_F(PublishDetailsTest, APostFinishedByTheServerTurnsPublishedWithinOneTick)
{
    const Json making = addPost("Making", 3);
    addPost("Done", 1);
    PublishPostList* list = openPage()->list();
    const qint64 id = making["id"].get<qint64>();
    // Searches the current rows at each call instead of keeping a pointer, because a change of
    // stat replaces the row widget.
    const auto rowOf = [&](const QString& key) -> QWidget* {
        for (QWidget* row : list->rows())
            if (row->objectName() == key)
                return row;
        return nullptr;
    };
    ASSERT_NE(rowOf(QStringLiteral("%1_3").arg(id)), nullptr);
    EXPECT_NE(rowOf(QStringLiteral("%1_3").arg(id))->findChild<QWidget*>("stateSpinner"), nullptr);

    // Changes only the server's copy; the list can learn of it through a poll alone.
    server.store().upsert("zub_posts", id, { { "stat", 1 } });
    advancePoll();
    waitRequests("GET", 2);
    ASSERT_EQ(pollRequests().size(), 1);
    // Only the post with stat 3 is asked about. "Done" is on the page as well, but its id is not
    // sent.
    EXPECT_EQ(pollRequests().first().queryValues("ids"), QStringList { QString::number(id) });
    ASSERT_NE(rowOf(QStringLiteral("%1_1").arg(id)), nullptr) << "the row is rebuilt under its new key";
    EXPECT_EQ(rowOf(QStringLiteral("%1_1").arg(id))->findChild<QWidget*>("stateSpinner"), nullptr);
    EXPECT_NE(rowOf(QStringLiteral("%1_1").arg(id))->findChild<QWidget*>("stateTag"), nullptr);

    // Nothing is being made any more: the next tick ends polling without a request.
    advancePoll();
    kittest::drainEvents();
    EXPECT_EQ(pollRequests().size(), 1);
    EXPECT_FALSE(list->isPolling());
}

TEST_F(PublishDetailsTest, WithNothingBeingMadePollingEndsAtItsFirstTickWithoutARequest)
{
    addPost("Done", 1);
    addPost("Draft", 0);
    PublishPostList* list = openPage()->list();
    // Polling starts after the load whatever the posts' states are; it is the first tick that
    // looks for stat 3 and stops when there is none.
    EXPECT_TRUE(list->isPolling());
    advancePoll();
    kittest::drainEvents();
    EXPECT_TRUE(pollRequests().isEmpty());
    EXPECT_FALSE(list->isPolling());
}

TEST_F(PublishDetailsTest, PollingStopsAfterThirtyFourRequestsUntilARefresh)
{
    addPost("Forever", 3);
    PublishPostList* list = openPage()->list();
    // Runs three ticks past the cap to show that they send nothing. Up to the cap, tick i waits
    // for 1 + i GETs, the first being the list load: tick 5 waits for 6. Waiting each time keeps
    // one poll from overlapping the next.
    for (int i = 1; i <= PublishPostList::kMaxPolls + 3; ++i) {
        advancePoll();
        if (i <= PublishPostList::kMaxPolls)
            waitRequests("GET", 1 + i);
    }
    kittest::drainEvents();
    EXPECT_EQ(pollRequests().size(), PublishPostList::kMaxPolls);
    EXPECT_FALSE(list->isPolling());

    await(list->refresh());
    advancePoll();
    // The total is two list loads, the polls used up before the refresh and one new poll. The
    // refresh therefore starts the allowance afresh.
    waitRequests("GET", 2 + PublishPostList::kMaxPolls + 1);
    EXPECT_EQ(pollRequests().size(), PublishPostList::kMaxPolls + 1);
}

TEST_F(PublishDetailsTest, APollAnswerNeverBringsBackADeletedPost)
{
    const Json kept = addPost("Kept", 3);
    const Json gone = addPost("Gone", 3);
    PublishPostList* list = openPage()->list();
    ASSERT_EQ(list->rows().size(), 2);

    // remove() pauses at its confirmation, so awaiting it here would block before the alert could
    // be answered. It is spawned, and answerAlert() lets it go on.
    spawn(list->remove(PostModel::fromJson(gone)), QStringLiteral("test"));
    ASSERT_TRUE(answerAlert(true));
    waitRequests("DELETE", 1);
    ASSERT_EQ(list->rows().size(), 1);

    // A late answer still naming the deleted post, both now made.
    Json late = Json::array();
    // Iterates over copies, so setting stat to 1 changes the scripted answer but not `kept` and
    // `gone` themselves.
    for (Json post : { kept, gone }) {
        post["stat"] = 1;
        late.push_back(post);
    }
    server.setData("GET", "/rest/zub_posts/0", { { "list", late } });
    advancePoll();
    waitRequests("GET", 2);
    // The kept post takes its new stat from the answer, while the deleted one is ignored: an
    // answer may update posts the list still holds, but not add any.
    EXPECT_EQ(rowKeys(list), QStringList { QStringLiteral("%1_1").arg(kept["id"].get<qint64>()) });
}

TEST_F(PublishDetailsTest, ClosingThePageStopsPollingAndItsRequest)
{
    addPost("Making", 3);
    PublishDetailsPage* page = openPage();
    EXPECT_TRUE(page->list()->isPolling());
    // The server takes the request but withholds its answer, so the page is closed while a poll is
    // certainly in flight. heldCount() confirms that it has arrived.
    server.script("GET", "/rest/zub_posts/0", Scripted::hold());
    advancePoll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

    QPointer<PublishDetailsPage> closed(page);
    WNavigatorUtils::safePop(page);
    kittest::drainEvents();
    // Deferred deletions are not run by ordinary event processing at this level, so they are
    // delivered explicitly; the QPointer turns null only once the page is really destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closed.isNull());
    // The open request is given up, not left to answer a page that is gone.
    settle();
    // Released only after settle() has passed. With the answer still held, the reply could finish
    // only because the client gave it up.
    server.releaseHeld();
    for (int i = 0; i < 10; ++i)
        advancePoll();
    settle();
    // The one poll is the held request from before closing; the ten ticks afterwards added none.
    EXPECT_EQ(pollRequests().size(), 1) << "no poll after closing";
    EXPECT_EQ(top<PublishDetailsPage>(), nullptr);
}

// Three attempts on one post: cancelled, refused, accepted. They bring the DELETE total to 0, 1
// and 2, and the row goes only after the last.
TEST_F(PublishDetailsTest, DeleteAsksFirstAndKeepsTheRowWhenTheServerFails)
{
    const Json first = addPost("First", 1);
    const Json second = addPost("Second", 1);
    PublishPostList* list = openPage()->list();
    const qint64 firstId = first["id"].get<qint64>();
    const PostModel post = PostModel::fromJson(first);

    // Cancelled: nothing is sent.
    spawn(list->remove(post), QStringLiteral("test"));
    ASSERT_TRUE(answerAlert(false));
    EXPECT_TRUE(requestsTo("zub_posts", "DELETE").isEmpty());
    EXPECT_EQ(list->rows().size(), 2);

    // Refused: the message as a toast, the row stays.
    server.script("DELETE", "/rest/zub_posts", Scripted::apiError(1, "Cannot delete now").times(1));
    spawn(list->remove(post), QStringLiteral("test"));
    ASSERT_TRUE(answerAlert(true));
    waitRequests("DELETE", 1);
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), "Cannot delete now");
    EXPECT_EQ(list->rows().size(), 2);

    spawn(list->remove(post), QStringLiteral("test"));
    ASSERT_TRUE(answerAlert(true));
    waitRequests("DELETE", 2);
    EXPECT_EQ(requestsTo("zub_posts", "DELETE").last().path, QStringLiteral("/rest/zub_posts/%1").arg(firstId));
    EXPECT_EQ(rowKeys(list), QStringList { QStringLiteral("%1_1").arg(second["id"].get<qint64>()) });
    EXPECT_FALSE(server.record("zub_posts", firstId));
}

TEST_F(PublishDetailsTest, TheRowsContextMenuOffersDelete)
{
    addPost("Only", 1);
    PublishPostList* list = openPage()->list();
    auto* menu = list->rows().first()->findChild<WContextMenu*>();
    ASSERT_NE(menu, nullptr);
    // The built menu belongs to the caller, which is why the test deletes it at the end.
    QMenu* built = menu->buildMenu();
    ASSERT_EQ(built->actions().size(), 1);
    EXPECT_EQ(built->actions().first()->text(), wTr(Msg::commonDelete));
    built->actions().first()->trigger();
    kittest::drainEvents();
    // Answering no also ends the pending removal, so no coroutine is left waiting on the alert.
    EXPECT_TRUE(answerAlert(false)) << "the confirmation shows";
    delete built;
}

TEST_F(PublishDetailsTest, SwipingARowRevealsTheDeleteButton)
{
    const testsupport::WebHostInForce site(server.baseUrl());
    seedProfile("my-space");
    const Json kept = addPost("Kept", 1);
    const Json gone = addPost("Gone", 1);
    const PostModel goneModel = PostModel::fromJson(gone);
    // Both pages must answer 200 beforehand, or the 404s after the deletion would prove nothing.
    EXPECT_EQ(pageStatus(PostPublishing::shareLink(goneModel)), 200);
    EXPECT_EQ(pageStatus(PostPublishing::draftLink(goneModel)), 200);
    PublishPostList* list = openPage()->list();
    // Newest first: "Gone" leads.
    auto* row = qobject_cast<WSwipeActionRow*>(list->rows().first());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->items().size(), 1);
    EXPECT_EQ(row->items().first().id, QStringLiteral("delete"));
    EXPECT_EQ(row->items().first().icon, QStringLiteral("trash"));
    EXPECT_TRUE(row->items().first().isDestructive);
    // One action takes 24% of the row's width: 96 for a row 400 wide.
    EXPECT_DOUBLE_EQ(WSwipeActionRow::paneWidth(row->width(), 1), row->width() * 0.24);

    // Cancelled: nothing sent, the row stays.
    row->triggerAction(0);
    ASSERT_TRUE(answerAlert(false));
    EXPECT_TRUE(requestsTo("zub_posts", "DELETE").isEmpty());
    EXPECT_EQ(list->rows().size(), 2);

    // Fetches the leading row again, so the second run does not rely on the first widget having
    // survived the cancelled one.
    qobject_cast<WSwipeActionRow*>(list->rows().first())->triggerAction(0);
    ASSERT_TRUE(answerAlert(true));
    waitRequests("DELETE", 1);
    const qint64 goneId = gone["id"].get<qint64>();
    EXPECT_EQ(requestsTo("zub_posts", "DELETE").last().path, QStringLiteral("/rest/zub_posts/%1").arg(goneId));
    EXPECT_EQ(rowKeys(list), QStringList { QStringLiteral("%1_1").arg(kept["id"].get<qint64>()) });
    // Its public and manage pages are gone with it; the space stays.
    EXPECT_EQ(pageStatus(PostPublishing::shareLink(goneModel)), 404);
    EXPECT_EQ(pageStatus(PostPublishing::draftLink(goneModel)), 404);
    EXPECT_EQ(pageStatus(PostPublishing::shareLink(PostModel::fromJson(kept))), 200);
    EXPECT_EQ(pageStatus(provider->url()), 200);
}

TEST_F(PublishDetailsTest, TheSitePagesNameTheSpaceAndItsPosts)
{
    const testsupport::WebHostInForce site(server.baseUrl());
    seedProfile("my-space", "My notes in public", "Slides of the week");
    const PostModel published = PostModel::fromJson(addPost("Week one", 1));
    const PostModel making = PostModel::fromJson(addPost("Week two", 3));
    // Another user's post under this space's address is not found.
    const PostModel foreign = PostModel::fromJson(
        server.addRecord("zub_posts", { { "uid", kUserId + 1 }, { "title", "Theirs" }, { "stat", 1 }, { "type", 3 } }));

    QByteArray body;
    EXPECT_EQ(pageStatus(provider->url(), &body), 200);
    EXPECT_TRUE(body.contains("My notes in public"));
    EXPECT_TRUE(body.contains("Week one"));
    EXPECT_FALSE(body.contains("Week two")) << "only published posts are listed";
    EXPECT_EQ(pageStatus(PostPublishing::shareLink(published), &body), 200);
    EXPECT_TRUE(body.contains("Week one"));
    EXPECT_EQ(pageStatus(PostPublishing::draftLink(making), &body), 200);
    EXPECT_TRUE(body.contains("Being made"));
    EXPECT_EQ(pageStatus(PostPublishing::shareLink(foreign)), 404);
    EXPECT_EQ(pageStatus(server.baseUrl() + "/p/no-such-space"), 404);
    EXPECT_EQ(pageStatus(server.baseUrl() + "/publish-private/manage/not-a-share-id"), 404);
}

TEST_F(PublishDetailsTest, OpeningRules)
{
    using Opening = PublishPostOpeners::Opening;
    struct Case {
        std::optional<qint64> type;
        std::optional<qint64> payloadType;
        std::optional<qint64> stat;
        Opening opening;
    };
    // Type 5 gives the short video page and type 4 the image viewer, whatever the stat; type 1
    // joins type 4 when its payload says 4. The remaining types go by stat: 0 and 3 open the draft
    // link, while 1, -1 and a missing stat open the share link.
    const Case cases[] = {
        { 3, std::nullopt, 0, Opening::draftLink },
        { 2, std::nullopt, 3, Opening::draftLink },
        { 3, std::nullopt, 1, Opening::shareLink },
        { 2, std::nullopt, -1, Opening::shareLink },
        { 3, std::nullopt, std::nullopt, Opening::shareLink },
        { 5, std::nullopt, 0, Opening::shortVideoPage },
        { 5, std::nullopt, 1, Opening::shortVideoPage },
        { 4, std::nullopt, 3, Opening::imageViewer },
        { 1, 4, 0, Opening::imageViewer },
        { 1, std::nullopt, 0, Opening::draftLink },
    };
    for (const Case& c : cases) {
        PostModel post;
        post.type = c.type;
        post.stat = c.stat;
        // Without a payload type the post gets no payload at all, so the plain type 1 case covers
        // a missing payload, not an empty one.
        if (c.payloadType) {
            post.payload = PostModel::Payload {};
            post.payload->type = c.payloadType;
        }
        EXPECT_EQ(PublishPostOpeners::openingOf(post), c.opening)
            << c.type.value_or(-9) << "/" << c.payloadType.value_or(-9) << "/" << c.stat.value_or(-9);
    }

    // Links open in the in-app browser view; the viewers, while not set, open the public link.
    PublishPostOpeners::shortVideoPage = {};
    PostModel draft = PostModel::fromJson({ { "id", 42 }, { "uid", kUserId }, { "type", 3 }, { "stat", 0 } });
    await(PublishPostOpeners::open(host, draft));
    PostModel video = PostModel::fromJson({ { "id", 43 }, { "uid", kUserId }, { "type", 5 }, { "stat", 0 } });
    await(PublishPostOpeners::open(host, video));
    ASSERT_EQ(launcher->launches.size(), 2u);
    EXPECT_EQ(launcher->launches[0].first.toString(), PostPublishing::draftLink(draft));
    EXPECT_EQ(launcher->launches[0].second, WLaunchMode::inAppWebView);
    // The video has stat 0, yet its share link is opened and not its draft link: the fallback for
    // an unset viewer does not look at the stat.
    EXPECT_EQ(launcher->launches[1].first.toString(), PostPublishing::shareLink(video));

    QList<qint64> shown;
    // The post is taken by value, so the coroutine keeps its own copy should it be suspended.
    PublishPostOpeners::shortVideoPage = [&shown](QWidget*, PostModel post) -> QCoro::Task<void> {
        shown.append(*post.id);
        co_return;
    };
    await(PublishPostOpeners::open(host, video));
    EXPECT_EQ(shown, QList<qint64> { 43 });
    // Still two launches: once a viewer is set it replaces the link instead of opening beside it.
    EXPECT_EQ(launcher->launches.size(), 2u);
}

TEST_F(PublishDetailsTest, ALinkTheSystemCannotOpenShowsItsMessage)
{
    addPost("Published", 1);
    PublishDetailsPage* page = openPage();
    // The launcher still records the attempt but reports failure, so a launch is counted although
    // the toast appears.
    launcher->answer = false;
    testsupport::tapCentre(page->list()->rows().first()->findChild<QWidget*>("card"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayText(WOverlayRequest::Kind::toast).has_value(); }));
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::messageCannotLaunchUrl));
    EXPECT_EQ(launcher->launches.size(), 1u);

    // The first toast has to go, or the wait below would be met by it before openProfile() had
    // shown its own.
    WLoadingUtils::dismiss();
    page->openProfile();
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayText(WOverlayRequest::Kind::toast).has_value(); }));
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::messageCannotLaunchUrl));
}

TEST_F(PublishDetailsTest, OpenedWithAPostBeingMadeItOpensItsManageLinkAtOnce)
{
    const Json made = addPost("Fresh", 3);
    const PostModel post = PostModel::fromJson(made);
    testsupport::watch(Services::get<ExportServices>().showPublishDetailsPage(host, post));
    kittest::drainEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher->launches.empty(); }));
    EXPECT_EQ(launcher->launches.front().first.toString(), PostPublishing::draftLink(post));
    EXPECT_NE(top<PublishDetailsPage>(), nullptr);

    // Opened without a post (from the settings) it opens nothing.
    launcher->launches.clear();
    testsupport::watch(Services::get<ExportServices>().showPublishDetailsPage(host, std::nullopt));
    kittest::drainEvents();
    EXPECT_TRUE(launcher->launches.empty());
}

TEST_F(PublishDetailsTest, AnEmptyHistoryShowsTheEmptyTextWithoutFooter)
{
    PublishPostList* list = openPage()->list();
    ASSERT_NE(list->statView(), nullptr);
    // The cast gives null for another kind of view, so an error or loading view would fail here.
    auto* empty = qobject_cast<Empty*>(list->statView()->shown());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(list->footer(), nullptr);
    EXPECT_TRUE(list->rows().isEmpty());
}

TEST_F(PublishDetailsTest, AFailedLoadShowsTheErrorViewUntilRetryAnswers)
{
    // Scripted before the page opens, because opening sends the first load. The post is already
    // stored, so only the single 500 keeps it from showing, and the retry's GET, the second in
    // total, finds it.
    server.script("GET", "/rest/zub_posts", Scripted::http(500).times(1));
    addPost("Later", 1);
    PublishPostList* list = openPage()->list();
    EXPECT_EQ(list->stat(), WStat::error);
    auto* retry = list->statView()->findChild<QWidget*>("WStatBuilderRetry");
    ASSERT_NE(retry, nullptr);
    testsupport::tapCentre(retry);
    waitRequests("GET", 2);
    EXPECT_EQ(list->stat(), WStat::success);
    EXPECT_EQ(list->rows().size(), 1);
}

TEST_F(PublishDetailsTest, TheShareButtonCopiesTheProfileLink)
{
    seedProfile("shared-space");
    PublishDetailsPage* page = openPage();
    testsupport::tapCentre(page->shareButton());
    // The copy may finish after the tap returns, so the clipboard is waited for before it is
    // compared with the profile's address.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), provider->url());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::commonContentCopiedToClipboard));
}
