// The source store's set-up: leaving a notebook, local adds, and filling in stored text bodies.
#include "sources_fixture.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/store/w_disk_store.h"
#include "sources/job/source_job.h"
#include "sources/store/source_provider.h"

#include <QSignalSpy>

using namespace sourcestest;

namespace {

// The content is left unset unless the caller passes one, so a test can tell "no content" from an
// empty string. The notebook id is 12, the same one the tests below start the store with.
SourceModel setupSource(qint64 id, const QString& type, std::optional<QString> content = std::nullopt)
{
    SourceModel source;
    source.id = id;
    source.nid = 12;
    source.type = type;
    source.content = std::move(content);
    return source;
}

class SourceStoreSetupTest : public SourcesFixture {
protected:
    void SetUp() override
    {
        SourcesFixture::SetUp();
        // The job and the upload APIs are singletons that outlive a test, so both are emptied here
        // and again in TearDown to keep one test's work out of the next.
        SourceJob::instance().resetForTests();
        UploadApis::instance().clear();
        mountUser(QStringLiteral("user-login-12345678"));
        provider = std::make_unique<SourceProvider>();
        // fetchTextContent is handed a source but no store, so the provider has to be mounted
        // where shared code can look it up.
        WKeys::instance().mount(provider.get());
    }
    void TearDown() override
    {
        // The job is reset while the stores still exist, and the stores go before the base fixture
        // is torn down.
        SourceJob::instance().resetForTests();
        UploadApis::instance().clear();
        replacement.reset();
        provider.reset();
        SourcesFixture::TearDown();
    }

    // A text source whose body is stored at "/files/<key>".
    SourceModel stored(
        qint64 id, const QString& type, const QString& key, std::optional<QString> content = std::nullopt)
    {
        // The body names its own key, so a test can work out the expected text from the key alone.
        server.putObject(key, QByteArray("Body of ") + key.toUtf8());
        SourceModel source = setupSource(id, type, std::move(content));
        source.payload = SourceModel::Payload {};
        source.payload->url = server.uploadUrlBase() + key;
        return await(provider->addToLocal(source));
    }

    // Unset means either that the store has no such source or that the source has no content. A
    // test that must tell the two apart has to look at the list as well.
    std::optional<QString> contentOf(qint64 id) const
    {
        const std::optional<SourceModel> source = provider->getItemByKey(QString::number(id));
        return source ? source->content : std::nullopt;
    }

    std::unique_ptr<SourceProvider> provider;
    // Stays null except in the test that swaps stores in the middle of a request. It is a member
    // so that the new store outlives the server handler that makes it.
    std::unique_ptr<SourceProvider> replacement;
};

} // namespace

TEST_F(SourceStoreSetupTest, StopLeavesTheNotebookWithoutNotifying)
{
    // The spy is attached before the first stop, so the count of 1 after start also shows that
    // stopping a store that was not started gives no signal.
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    await(provider->stop());
    NotebookModel notebook;
    notebook.id = 12;
    await(provider->start(notebook, false));
    ASSERT_EQ(changed.count(), 1);
    await(provider->stop());
    EXPECT_EQ(provider->currentNotebook(), std::nullopt);
    EXPECT_TRUE(provider->currentList().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SourceStoreSetupTest, AddingLocallyTwiceKeepsOneEntry)
{
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    // Ids 5, 9 and 5 again leave the list as 9, 5: a new source goes to the front, while a
    // repeated id replaces its entry in place. The replacement signals a change too, hence three
    // signals for two entries.
    await(provider->addToLocal(setupSource(5, QStringLiteral("text2"), QStringLiteral("first"))));
    await(provider->addToLocal(setupSource(9, QStringLiteral("text2"))));
    const SourceModel again
        = await(provider->addToLocal(setupSource(5, QStringLiteral("text2"), QStringLiteral("second"))));
    EXPECT_EQ(again.content, QStringLiteral("second"));
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(provider->list().size(), 2);
    EXPECT_EQ(provider->list().at(0).id, 9);
    EXPECT_EQ(provider->list().at(1).content, QStringLiteral("second"));
    NotebookModel notebook;
    notebook.id = 12;
    // Source 9 is at the front of the list, yet the notebook's source is expected to be 5.
    EXPECT_EQ(provider->getSourceByNotebook(notebook)->content, QStringLiteral("second"));

    // The next store reads the one record back.
    await(SourceProvider::prepare());
    const SourceProvider next;
    ASSERT_EQ(next.list().size(), 2);
    EXPECT_EQ(next.list().at(1).content, QStringLiteral("second"));
}

TEST_F(SourceStoreSetupTest, TextBodiesAreFetchedOnlyWhereMissing)
{
    struct Case {
        const char* type;
        std::optional<QString> content;
        bool fetched;
    };
    // Unset and empty content both count as missing, but two spaces count as content and are kept.
    // The last four types are not read even though their content is unset and they have an
    // address.
    const std::vector<Case> cases {
        { "text2", std::nullopt, true },
        { "pdf2", QString(), true },
        { "web", QString(), true },
        { "web", QStringLiteral("kept"), false },
        { "text2", QStringLiteral("  "), false },
        { "text", std::nullopt, false },
        { "audio2", std::nullopt, false },
        { "youtube2", std::nullopt, false },
        { "image", std::nullopt, false },
    };
    qint64 id = 100;
    for (const Case& c : cases) {
        // Each row gets its own id and path, starting with 101 and "t/101.txt", so the request
        // counts need no clearing between rows.
        const QString key = QStringLiteral("t/%1.txt").arg(++id);
        const SourceModel source = stored(id, c.type, key, c.content);
        await(SourceJob::instance().fetchTextContent(source));
        EXPECT_EQ(server.count(QStringLiteral("/files/") + key), c.fetched ? 1 : 0) << c.type;
        // A row that is not fetched must keep its content exactly: unset stays unset and does not
        // turn into an empty string.
        EXPECT_EQ(contentOf(id), c.fetched ? std::optional(QStringLiteral("Body of ") + key) : c.content) << c.type;
    }

    // Without an address there is nothing to read.
    SourceModel bare = setupSource(++id, QStringLiteral("web"));
    await(provider->addToLocal(bare));
    await(SourceJob::instance().fetchTextContent(bare));
    EXPECT_EQ(contentOf(id), std::nullopt);
}

TEST_F(SourceStoreSetupTest, ConcurrentTextFetchesReadOnce)
{
    const SourceModel source = stored(7, QStringLiteral("web"), QStringLiteral("t/page.txt"));
    // Both calls are started before either is waited for, so the second arrives while the first is
    // still reading. Awaiting them one after the other would only test a body that is already
    // filled in.
    const auto first = testsupport::watch(SourceJob::instance().fetchTextContent(source));
    const auto second = testsupport::watch(SourceJob::instance().fetchTextContent(source));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(server.count(QStringLiteral("/files/t/page.txt")), 1);
    EXPECT_EQ(contentOf(7), QStringLiteral("Body of t/page.txt"));
}

TEST_F(SourceStoreSetupTest, ASourceGoneWhileItsTextWasReadIsNotRecreated)
{
    const SourceModel source = stored(8, QStringLiteral("text2"), QStringLiteral("t/gone.txt"));
    // The store is rebuilt (signed out, data cleared) while the body is on its way.
    server.setHandler(
        QStringLiteral("GET"), QStringLiteral("/files/t/gone.txt"), [this](const testserver::LoggedRequest&) {
            replacement = std::make_unique<SourceProvider>();
            WKeys::instance().mount(replacement.get());
            return testserver::Reply::raw("late body");
        });
    await(SourceJob::instance().fetchTextContent(source));
    // Proves that the handler ran and the swap took place; without it the empty list below would
    // mean nothing.
    ASSERT_NE(replacement, nullptr);
    EXPECT_TRUE(replacement->list().isEmpty());
    // This looks in the first store, which is still alive and still holds source 8, so the late
    // body must reach neither store.
    EXPECT_EQ(contentOf(8), std::nullopt);
}
