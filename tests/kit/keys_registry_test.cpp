/*
 * Checks the registry that finds a mounted holder by its type. Lookups start from the navigator
 * widget, so that has to be mounted first; find then answers null where read throws, and watch
 * also registers a callback. WKeys is one object for the whole process, so the fixture resets it
 * before and after each test.
 */
#include "kit/config/w_config_provider.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"

#include "request_fixture.h"

using kittest::StdoutCapture;

namespace {

class KeysRegistry : public ::testing::Test {
protected:
    void SetUp() override { WKeys::instance().resetForTests(); }
    void TearDown() override { WKeys::instance().resetForTests(); }

    WKeys& keys = WKeys::instance();
    QWidget navigator;
};

} // namespace

TEST_F(KeysRegistry, BeforeTheNavigatorIsMountedFindAnswersNoneSilently)
{
    WConfigProvider provider;
    keys.mount(&provider);
    StdoutCapture out;
    // The provider is mounted, yet it is not found: without a navigator there is no context to
    // search from.
    EXPECT_EQ(WConfigProvider::find(), nullptr);
    EXPECT_EQ(WUserProvider::find(), nullptr);
    EXPECT_EQ(out.text(), QString());
    EXPECT_THROW(keys.currentContext(), std::logic_error);
    EXPECT_THROW(WConfigProvider::read(), std::logic_error);
    EXPECT_EQ(keys.navigatorKey.debugLabel(), "gNavigatorKey");
}

TEST_F(KeysRegistry, FindReachesTheHolderAboveTheNavigator)
{
    keys.navigatorKey.mount(&navigator);
    EXPECT_EQ(keys.currentContext(), &navigator);

    StdoutCapture out;
    EXPECT_EQ(WConfigProvider::find(), nullptr);
    // Once the navigator is there, a missing holder is worth a line of output.
    EXPECT_EQ(out.text(), "failed to find WConfigProvider\n");
    EXPECT_THROW(WConfigProvider::read(&navigator), std::logic_error);

    WConfigProvider first;
    keys.mount(&first);
    EXPECT_EQ(WConfigProvider::find(), &first);
    EXPECT_EQ(&WConfigProvider::read(), &first);
    {
        // The latest mount wins. At the end of this block the holder is destroyed without an
        // unmount call, and the first one is found again.
        WConfigProvider second;
        keys.mount(&second);
        EXPECT_EQ(WConfigProvider::find(), &second);
    }
    // A destroyed holder is no longer found.
    EXPECT_EQ(WConfigProvider::find(), &first);
    keys.unmount(&first);
    EXPECT_EQ(keys.holder<WConfigProvider>(), nullptr);

    keys.navigatorKey.unmount(&navigator);
    EXPECT_EQ(keys.navigatorKey.currentWidget(), nullptr);
}

TEST_F(KeysRegistry, WatchCallsBackAfterEachChangeWhileTheViewLives)
{
    keys.navigatorKey.mount(&navigator);
    WUserProvider users;
    keys.mount(&users);
    int calls = 0;
    {
        // The callback lasts as long as this object. After the block a further change leaves calls
        // at 1.
        QObject view;
        EXPECT_EQ(&WKeys::watch<WUserProvider>(&view, [&] { ++calls; }), &users);
        users.setUser(WUser {});
        EXPECT_EQ(calls, 1);
    }
    users.setUser(WUser {});
    EXPECT_EQ(calls, 1);

    QWidget view;
    EXPECT_EQ(&WUserProvider::watch(&view), &users);
    // A second watch from the same widget is allowed and gives the same holder.
    EXPECT_EQ(&WUserProvider::watch(&view), &users);
}
