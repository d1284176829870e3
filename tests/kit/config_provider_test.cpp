#include "kit/config/w_config_provider.h"

#include "request_fixture.h"

#include <QSignalSpy>

using kittest::Json;
using testserver::Scripted;

namespace {

class ConfigProvider : public kittest::ServerFixture {
protected:
    void storeConfig(const Json& config)
    {
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
    }
};

} // namespace

TEST_F(ConfigProvider, FirstRunWithoutNetworkGivesDefaults)
{
    setServerBase(refusedBase());
    WConfigProvider provider;
    EXPECT_EQ(provider.config(), Json::object());
    EXPECT_FALSE(testsupport::await(provider.initConfig()));
    EXPECT_FALSE(provider.fetching());
    EXPECT_FALSE(provider.fetched());
    EXPECT_FALSE(provider.isApk());
    EXPECT_EQ(provider.contactEmail(), std::nullopt);
    EXPECT_FALSE(provider.useIos26Widgets());
    EXPECT_EQ(provider.getter<qint64>("sync_delay_3", 7), 7);
}

TEST_F(ConfigProvider, AFetchReplacesTheConfigurationAndSeedsTheNextStart)
{
    storeConfig({ { "old", 1 }, { "is_apk", true } });
    WConfigProvider provider;
    EXPECT_TRUE(provider.isApk());

    server.setConfig({ { "contact_email", "help@example.com" }, { "use_ios26_widgets", true } });
    QSignalSpy changed(&provider, &WConfigProvider::changed);
    EXPECT_TRUE(testsupport::await(provider.initConfig()));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(provider.fetched());
    EXPECT_FALSE(provider.fetching());
    // The fetched map as a whole: keys it lacks are gone.
    EXPECT_FALSE(provider.config().contains("old"));
    EXPECT_FALSE(provider.isApk());
    EXPECT_EQ(provider.contactEmail(), "help@example.com");
    EXPECT_TRUE(provider.useIos26Widgets());

    // Loaded for the rest of the process.
    EXPECT_FALSE(testsupport::await(provider.initConfig()));
    EXPECT_EQ(server.count(QStringLiteral("/rest/config")), 1);

    kittest::drainEvents();
    restart();
    testsupport::await(WStorageUtils::init());
    WConfigProvider next;
    EXPECT_EQ(next.config(), provider.config());
    EXPECT_FALSE(next.fetched());
}

TEST_F(ConfigProvider, ConcurrentFetchesCollapseIntoOne)
{
    server.script(QStringLiteral("/rest/config"), Scripted::delay(50));
    WConfigProvider provider;
    auto first = provider.initConfig();
    EXPECT_TRUE(provider.fetching());
    // The second caller does not wait for the first.
    EXPECT_FALSE(testsupport::await(provider.initConfig()));
    EXPECT_TRUE(provider.fetching());
    EXPECT_TRUE(testsupport::await(std::move(first)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/config")), 1);
}

TEST_F(ConfigProvider, AFailedFetchKeepsTheStoredCopyAndMayBeRetried)
{
    storeConfig({ { "k", 1 } });
    WConfigProvider provider;
    QSignalSpy changed(&provider, &WConfigProvider::changed);
    server.script(QStringLiteral("/rest/config"), Scripted::http(500).times(1));
    EXPECT_FALSE(testsupport::await(provider.initConfig()));
    EXPECT_EQ(provider.config(), (Json { { "k", 1 } }));
    EXPECT_FALSE(provider.fetched());
    EXPECT_EQ(changed.count(), 0);

    server.setConfig({ { "k", 2 } });
    EXPECT_TRUE(testsupport::await(provider.initConfig()));
    EXPECT_EQ(provider.getter<qint64>("k", 0), 2);
}

TEST_F(ConfigProvider, ADestroyedProviderEndsItsFetchQuietly)
{
    server.script(QStringLiteral("/rest/config"), Scripted::delay(50));
    auto provider = std::make_unique<WConfigProvider>();
    auto fetch = provider->initConfig();
    provider.reset();
    EXPECT_FALSE(testsupport::await(std::move(fetch)));
}

TEST_F(ConfigProvider, TypedReadsAreStrict)
{
    storeConfig({ { "whole", 1 }, { "real", 1.0 }, { "text", "true" }, { "flag", true }, { "none", nullptr },
        { "huge", 18446744073709551615ull }, { "texts", { "a", "b" } }, { "mixed", { "a", 1 } }, { "ints", { 1, 2 } },
        { "map", { { "x", 1 } } } });
    WConfigProvider provider;

    EXPECT_EQ(provider.getter<double>("whole", 9.5), 9.5);
    EXPECT_EQ(provider.getter<double>("real", 9.5), 1.0);
    EXPECT_EQ(provider.getter<qint64>("real", 9), 9);
    EXPECT_EQ(provider.getter<qint64>("whole", 9), 1);
    EXPECT_EQ(provider.getter<qint64>("huge", 9), 9);
    EXPECT_EQ(provider.getter<bool>("text", false), false);
    EXPECT_EQ(provider.getter<bool>("flag", false), true);
    EXPECT_EQ(provider.getter<QString>("text", "d"), "true");
    EXPECT_EQ(provider.getter<QString>("missing", "d"), "d");
    EXPECT_EQ(provider.getter<std::optional<QString>>("none", QStringLiteral("d")), "d");
    EXPECT_EQ(provider.getter<std::optional<QString>>("whole", std::nullopt), std::nullopt);

    EXPECT_EQ(provider.getterList<QString>("texts", {}), (QStringList { "a", "b" }));
    EXPECT_EQ(provider.getterList<QString>("mixed", { "d" }), QStringList { "d" });
    EXPECT_EQ(provider.getterList<qint64>("ints", {}), (QList<qint64> { 1, 2 }));
    EXPECT_EQ(provider.getterList<qint64>("texts", { 7 }), QList<qint64> { 7 });
    EXPECT_EQ(provider.getterList<qint64>("whole", { 7 }), QList<qint64> { 7 });

    EXPECT_EQ(provider.getterMap("map", Json::object()), (Json { { "x", 1 } }));
    EXPECT_EQ(provider.getterMap("texts", Json { { "d", 1 } }), (Json { { "d", 1 } }));
}

TEST_F(ConfigProvider, StoredCopyThatIsNotAMapIsIgnored)
{
    testsupport::await(WStorageUtils::putString(QStringLiteral("config"), QStringLiteral("[1,2]")));
    WConfigProvider provider;
    EXPECT_EQ(provider.config(), Json::object());
}
