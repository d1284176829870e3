// The publishing profile holder against the stand-in server and the local cache, and the links a
// post derives from it.
#include "publish_fixture.h"

#include "data/db/w_db_extension.h"
#include "export/publish/post_model_links.h"
#include "export/publish/publish_namespace_page.h"
#include "kit/crypto/w_crypto_utils.h"
#include "support/web_host_in_force.h"

using namespace publishtest;

namespace {

// Adds direct access to the profile's cache rows, so tests can check or prepare what is stored
// without going through the holder.
class PublishProfileTest : public PublishFixture {
protected:
    // Gives nothing both for a missing row and for a row without a value.
    std::optional<QString> cached(qint64 userNumber)
    {
        const std::optional<WCacheModel> row
            = await(WDbExtension::getCache(db, PublishProfileProvider::cacheKey(userNumber)));
        return row ? row->value : std::nullopt;
    }
    // Writes the row behind the holder's back: nothing is held or announced until init reads it.
    void putRow(qint64 userNumber, const Json& profile)
    {
        await(WDbExtension::upsertCache(
            db, PublishProfileProvider::cacheKey(userNumber), QString::fromStdString(profile.dump())));
    }
};

// Builds a post from just the fields that links and labels depend on. Without a payloadType the
// post has no payload at all, which is a different case from a payload without a type.
PostModel publishPost(std::optional<qint64> uid, std::optional<qint64> id, std::optional<qint64> type = std::nullopt,
    std::optional<qint64> payloadType = std::nullopt)
{
    PostModel post;
    post.uid = uid;
    post.id = id;
    post.type = type;
    if (payloadType) {
        post.payload = PostModel::Payload {};
        post.payload->type = payloadType;
    }
    return post;
}

} // namespace

// The row read is the signed-in user's: their id, -1 for a user holder without an id, 0 without
// a user holder; a missing row gives none and holds nothing.
TEST_F(PublishProfileTest, InitReadsTheRowOfTheSignedInUserNumber)
{
    // The cache is still empty here, so this covers the missing row.
    EXPECT_EQ(await(provider->init()), std::nullopt);
    EXPECT_FALSE(provider->profile());

    putRow(kUserId, { { "id", 3 }, { "uid", kUserId }, { "slug", "mine" } });
    // Each of the three rows has its own slug, so the slug that comes back tells which row init
    // chose.
    putRow(-1, { { "slug", "no-id" } });
    putRow(0, { { "slug", "no-holder" } });
    int notified = 0;
    // Connected after the first init, so the count covers only the restore that follows.
    QObject::connect(provider.get(), &PublishProfileProvider::changed, [&] { ++notified; });
    const std::optional<PublishProfileModel> restored = await(provider->init());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->slug, "mine");
    ASSERT_TRUE(provider->profile());
    // Comparing the JSON text covers every field that toJson writes, not only the slug.
    EXPECT_EQ(provider->profile()->toJson().dump(), restored->toJson().dump());
    EXPECT_EQ(notified, 1);

    // Replaces the mounted user holder with one whose stored user has no id, so the number falls
    // to -1.
    signIn(std::nullopt);
    EXPECT_EQ(await(provider->init())->slug, "no-id");

    // The user holder still exists but can no longer be found through the keys, which gives number
    // 0.
    WKeys::instance().unmount(m_users.get());
    EXPECT_EQ(await(provider->init())->slug, "no-holder");
    EXPECT_TRUE(server.requests().isEmpty()) << "init never asks the server";
}

TEST_F(PublishProfileTest, GetAsksForIdZeroAndCachesTheAnswerUnderItsOwner)
{
    // The server has no publishing record for this user yet; the error reaches the caller and
    // nothing is held.
    EXPECT_EQ(exceptionOf(provider->get()).type, "notFound") << "no profile yet";
    EXPECT_FALSE(provider->profile());

    server.addRecord("zub_publish", { { "uid", kUserId }, { "slug", "Space-1" }, { "title", "T" } });
    server.clearLog();
    await(provider->get());
    // The client doesn't know its profile's id yet, so it asks for 0, in the path and in the query
    // alike, and the server answers with the signed-in user's own record.
    const LoggedRequest request = server.last("/rest/zub_publish/0", "GET");
    EXPECT_EQ(request.queryValue("id"), "0");
    ASSERT_TRUE(provider->profile());
    EXPECT_EQ(provider->profile()->slug, "Space-1");
    // The row is filed under the owner's number, 7, which is where init looks on the next start.
    ASSERT_TRUE(cached(kUserId));
    EXPECT_EQ(Json::parse(cached(kUserId)->toStdString())["slug"], "Space-1");
}

TEST_F(PublishProfileTest, CreateHoldsTheNewProfileAndATakenSlugChangesNothing)
{
    server.addRecord("zub_publish", { { "uid", 999 }, { "slug", "taken" } });
    const WException refused = exceptionOf(provider->create({ { "slug", "Taken" } }));
    EXPECT_EQ(refused.message, "This name is already taken");
    EXPECT_FALSE(provider->profile());
    // Neither the holder nor the cache may be touched before the server has accepted the slug.
    EXPECT_FALSE(cached(kUserId));

    await(provider->create({ { "slug", "Fresh-Space" } }));
    EXPECT_EQ(server.last("/rest/zub_publish", "POST").json["slug"], "Fresh-Space");
    ASSERT_TRUE(provider->profile());
    EXPECT_EQ(provider->profile()->slug, "Fresh-Space");
    // Only the slug was sent, so the owner's number was not part of the caller's input.
    EXPECT_EQ(provider->profile()->uid, kUserId);
    EXPECT_TRUE(cached(kUserId));
}

// The answer is not read: the held profile takes what was sent and keeps its slug.
TEST_F(PublishProfileTest, UpdateSendsTheHeldIdAndMergesWhatWasSent)
{
    const PublishProfileModel profile = seedProfile("keep-me", "Old", "Old bio");
    await(provider->update({ { "title", "New" }, { "description", "New bio" } }));
    const LoggedRequest put = server.last(QStringLiteral("/rest/zub_publish/%1").arg(*profile.id), "PUT");
    // An empty method means that no such request was logged; the checks on its body would say
    // little without this.
    ASSERT_FALSE(put.method.isEmpty());
    EXPECT_EQ(put.json["id"], *profile.id);
    EXPECT_EQ(put.json["title"], "New");
    // The slug was not among the sent fields, so a holder that replaced its profile instead of
    // merging would lose it here.
    EXPECT_EQ(provider->profile()->slug, "keep-me");
    EXPECT_EQ(provider->profile()->title, "New");
    EXPECT_EQ(provider->profile()->description, "New bio");
    EXPECT_EQ(Json::parse(cached(kUserId)->toStdString())["title"], "New");

    // A refused update leaves the holder and the cache as they were.
    server.script("PUT", "/rest/zub_publish", Scripted::apiError(1, "nope"));
    // The script names the path without an id, yet it applies to the PUT on the record's own path.
    EXPECT_EQ(exceptionOf(provider->update({ { "title", "Other" }, { "description", "x" } })).message, "nope");
    EXPECT_EQ(provider->profile()->title, "New");
    EXPECT_EQ(Json::parse(cached(kUserId)->toStdString())["title"], "New");
}

TEST_F(PublishProfileTest, RemoveLocalWithCleanForgetsTheProfileUntilItIsFetchedAgain)
{
    seedProfile("gone-soon");
    ASSERT_TRUE(cached(kUserId));
    // Clears the holder and the cache row but leaves the server's record alone, which is why get
    // can bring the same profile back at the end.
    await(provider->removeLocalWithClean());
    EXPECT_FALSE(provider->profile());
    EXPECT_FALSE(cached(kUserId));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent";
    // Without this check a leftover row could restore the profile at the next start.
    EXPECT_EQ(await(provider->init()), std::nullopt);
    await(provider->get());
    EXPECT_EQ(provider->profile()->slug, "gone-soon");
}

TEST_F(PublishProfileTest, ProfileLinkAndItsDisplayForm)
{
    // Puts a web host in place for the links; without one they have no host part, as the claim
    // page's label shows in the page tests.
    const testsupport::WebHostInForce site(QStringLiteral("https://site.example"));
    EXPECT_EQ(provider->url(), "https://site.example/p/?from=app") << "no profile: an empty slug";
    seedProfile("My-Space");
    EXPECT_EQ(provider->url(), "https://site.example/p/My-Space?from=app");
    // The display form drops the scheme and the query, and keeps host, path and the slug's
    // capitals.
    EXPECT_EQ(provider->displayUrl(), "site.example/p/My-Space");
}

// A site on its own port (the stand-in server, a staging host) is shown with the port, as the links
// the app copies carry it, both in the settings row and in the claim page's label.
TEST_F(PublishProfileTest, DisplayedAddressKeepsThePort)
{
    const testsupport::WebHostInForce site(QStringLiteral("http://127.0.0.1:8765"));
    seedProfile("My-Space");
    EXPECT_EQ(provider->url(), "http://127.0.0.1:8765/p/My-Space?from=app");
    EXPECT_EQ(provider->displayUrl(), "127.0.0.1:8765/p/My-Space");
    // The label ends in a slash and a blank because the field for the slug follows it.
    EXPECT_EQ(PublishNamespacePage::siteLabel(), "127.0.0.1:8765/p/ ");
}

TEST_F(PublishProfileTest, PostLinksTakeTheShareIdAndTheHeldSlug)
{
    const testsupport::WebHostInForce site(QStringLiteral("https://site.example"));
    const PostModel post = publishPost(7, 42, 3);
    // The share id is encoded from the post's uid and id, here 7 and 42, so the links show neither
    // number directly.
    const QString shareId = WCryptoUtils::instance().wEncode(7, 42);
    // No profile is held yet, so the slug is empty and two slashes meet; the same post gets "S"
    // between them once a profile is seeded.
    EXPECT_EQ(PostPublishing::shareLink(post), "https://site.example/p//" + shareId + "?from=app");
    // The draft link has no slug in it, so it doesn't depend on a profile.
    EXPECT_EQ(PostPublishing::draftLink(post), "https://site.example/publish-private/manage/" + shareId + "?from=app");
    seedProfile("S");
    EXPECT_EQ(PostPublishing::shareLink(post), "https://site.example/p/S/" + shareId + "?from=app");

    // Configured templates may name the kind and the raw ids; absent ids read 0.
    EXPECT_EQ(
        PostPublishing::link(publishPost(std::nullopt, std::nullopt, 5), "/x/{type}/{uid}/{id}/{slug}"), "/x/5/0/0/S");
}

// Label and image view are decided separately. A payload type of 4 gives the infographic label
// whatever the post's type, as {2, 4} shows, yet that post is no image. {4, 2} is the reverse: the
// podcast label, but still an image. Without a payload the post's own type decides, and an unknown
// or absent type, such as 9, falls back to the slide label.
TEST_F(PublishProfileTest, KindLabelAndImageViewFollowThePayloadType)
{
    struct Case {
        std::optional<qint64> type;
        std::optional<qint64> payloadType;
        const char* label;
        bool image;
    };
    const Case cases[] = {
        { 1, 4, "sheet.slide_config.theme.infographic", true },
        { 4, std::nullopt, "sheet.slide_config.theme.infographic", true },
        { 4, 2, "sheet.publish.podcast", true },
        { 2, 4, "sheet.slide_config.theme.infographic", false },
        { 3, std::nullopt, "sheet.publish.blog", false },
        { 5, std::nullopt, "details.note.titles.brainrot", false },
        { 1, std::nullopt, "sheet.publish.slide", false },
        { std::nullopt, std::nullopt, "sheet.publish.slide", false },
        { 9, std::nullopt, "sheet.publish.slide", false },
    };
    for (const Case& c : cases) {
        const PostModel post = publishPost(1, 2, c.type, c.payloadType);
        // Names the failing row in the output; -9 marks an absent value there and is not used as a
        // type in the table.
        SCOPED_TRACE(QStringLiteral("type %1 payload %2")
                         .arg(c.type.value_or(-9))
                         .arg(c.payloadType.value_or(-9))
                         .toStdString());
        EXPECT_EQ(PostPublishing::displayText(post), wTr(QLatin1StringView(c.label)));
        EXPECT_EQ(PostModelExtension::isImage(post), c.image);
    }
}
