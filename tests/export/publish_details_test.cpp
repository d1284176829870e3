// The publish details page and its post history against the stand-in server: paging, polling
// the posts being made on the kit's clock, deleting and opening posts.
#include "publish_fixture.h"

#include "export/publish/post_model_links.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_post_list.h"
#include "export/publish/publish_post_openers.h"
#include "kit/net/w_http_client.h"
#include "shell/services/export_services.h"
#include "support/manual_clock.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/tiles/empty.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkReply>

using namespace publishtest;

namespace {

class PublishDetailsTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        // Posts being made stay so until a test changes them.
        server.store().postLoadingPolls = -1;
    }
    void TearDown() override
    {
        PublishPostOpeners::imageViewer = {};
        PublishPostOpeners::shortVideoPage = {};
        PublishFixture::TearDown();
    }

    Json addPost(const QString& title, qint64 stat, qint64 type = 3)
    {
        return server.addRecord(
            "zub_posts", { { "uid", kUserId }, { "title", title.toStdString() }, { "stat", stat }, { "type", type } });
    }
    // The page, its first load answered.
    PublishDetailsPage* openPage(std::optional<PostModel> post = std::nullopt)
    {
        auto* page = push(new PublishDetailsPage(std::move(post)));
        clock.advance(std::chrono::milliseconds(16));
        waitRequests("GET", 1);
        return page;
    }
    QList<LoggedRequest> listRequests() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : requestsTo("zub_posts", "GET"))
            if (logged.path == QLatin1String("/rest/zub_posts"))
                out.append(logged);
        return out;
    }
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
        ASSERT_TRUE(testsupport::waitUntil([&] { return requestsTo("zub_posts", method).size() >= count; }));
        settle();
    }
    // Every open call answered and what the answers started has run.
    static void settle()
    {
        const auto open = [] {
            for (QNetworkReply* reply : WHttpClient::manager().findChildren<QNetworkReply*>())
                if (!reply->isFinished())
                    return true;
            return false;
        };
        ASSERT_TRUE(testsupport::waitUntil([&] { return !open(); }));
        for (int i = 0; i < 10; ++i)
            kittest::drainEvents();
    }
    static QStringList rowKeys(PublishPostList* list)
    {
        QStringList keys;
        for (QWidget* row : list->rows())
            keys.append(row->objectName());
        return keys;
    }
    void advancePoll() { clock.advance(std::chrono::milliseconds(PublishPostList::kPollMs)); }

    testsupport::ManualClock clock;
};

} // namespace

TEST_F(PublishDetailsTest, LoadsPagesUntilNoMoreAndRefreshReplacesTheList)
{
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
    const auto rowOf = [&](const QString& key) -> QWidget* {
        for (QWidget* row : list->rows())
            if (row->objectName() == key)
                return row;
        return nullptr;
    };
    ASSERT_NE(rowOf(QStringLiteral("%1_3").arg(id)), nullptr);
    EXPECT_NE(rowOf(QStringLiteral("%1_3").arg(id))->findChild<QWidget*>("stateSpinner"), nullptr);

    server.store().upsert("zub_posts", id, { { "stat", 1 } });
    advancePoll();
    waitRequests("GET", 2);
    ASSERT_EQ(pollRequests().size(), 1);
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
    waitRequests("GET", 2 + PublishPostList::kMaxPolls + 1);
    EXPECT_EQ(pollRequests().size(), PublishPostList::kMaxPolls + 1);
}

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
    auto* menu = qobject_cast<WContextMenu*>(list->rows().first());
    ASSERT_NE(menu, nullptr);
    QMenu* built = menu->buildMenu();
    ASSERT_EQ(built->actions().size(), 1);
    EXPECT_EQ(built->actions().first()->text(), wTr(Msg::commonDelete));
    built->actions().first()->trigger();
    kittest::drainEvents();
    EXPECT_TRUE(answerAlert(false)) << "the confirmation shows";
    delete built;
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
    EXPECT_EQ(launcher->launches[0].first.toString(), PostModelExtension::draftLink(draft));
    EXPECT_EQ(launcher->launches[0].second, WLaunchMode::inAppWebView);
    EXPECT_EQ(launcher->launches[1].first.toString(), PostModelExtension::shareLink(video));

    QList<qint64> shown;
    PublishPostOpeners::shortVideoPage = [&shown](QWidget*, PostModel post) -> QCoro::Task<void> {
        shown.append(*post.id);
        co_return;
    };
    await(PublishPostOpeners::open(host, video));
    EXPECT_EQ(shown, QList<qint64> { 43 });
    EXPECT_EQ(launcher->launches.size(), 2u);
}

TEST_F(PublishDetailsTest, OpenedWithAPostBeingMadeItOpensItsManageLinkAtOnce)
{
    const Json made = addPost("Fresh", 3);
    const PostModel post = PostModel::fromJson(made);
    testsupport::watch(Services::get<ExportServices>().showPublishDetailsPage(host, post));
    kittest::drainEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher->launches.empty(); }));
    EXPECT_EQ(launcher->launches.front().first.toString(), PostModelExtension::draftLink(post));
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
    auto* empty = qobject_cast<Empty*>(list->statView()->shown());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(list->footer(), nullptr);
    EXPECT_TRUE(list->rows().isEmpty());
}

TEST_F(PublishDetailsTest, AFailedLoadShowsTheErrorViewUntilRetryAnswers)
{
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), provider->url());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::commonContentCopiedToClipboard));
}
