/*
 * Checks how sizes given in design units turn into pixels and which layout values follow from the
 * screen: small-screen flag, grid columns, margins, media data and amplitude count. Most tests set
 * the state of the shared WScreenUtil instance, by attaching a window or by setting the size
 * directly, and then read the helpers that depend on it. The media data is kept for the whole
 * process, so its test resets it before and after.
 */
#include "theme_fixture.h"

#include "ui_kit/app_constants.h"
#include "ui_kit/w_style_utils.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

TEST_F(ThemeTest, DesignSizeFollowsTheWindow)
{
    WScreenUtil& util = WScreenUtil::instance();
    EXPECT_EQ(util.designSize(), QSizeF(1280, 800));

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.resize(1280, 800);
    // Qt delivers resize events at once only to a visible widget; the later resize is checked
    // without running the event loop.
    window.show();
    util.attachWindow(&window);
    EXPECT_DOUBLE_EQ(util.w(10), 9.0);
    EXPECT_DOUBLE_EQ(util.r(10), 9.0);

    QSignalSpy spy(&util, &WScreenUtil::metricsChanged);
    window.resize(1000, 800);
    EXPECT_EQ(util.screenSize(), QSizeF(1000, 800));
    // The scale stays 0.9 whatever the window's size, so the design size is the window divided by
    // it: 1000 / 0.9 = 1111.1 and 800 / 0.9 = 888.9.
    EXPECT_NEAR(util.designSize().width(), 1111.1, 0.1);
    EXPECT_NEAR(util.designSize().height(), 888.9, 0.1);
    EXPECT_DOUBLE_EQ(util.h(48), 48 * 0.9) << "a 48-unit bar is 43.2 points high";
    EXPECT_DOUBLE_EQ(util.sp(13.5), 13.5) << "text sizes are not scaled";
    EXPECT_DOUBLE_EQ(6_r, 5.4);
    EXPECT_DOUBLE_EQ(13.5_sp, 13.5);
    EXPECT_GE(spy.count(), 1);
}

TEST_F(ThemeTest, SmallScreenAndGridColumns)
{
    WScreenUtil& util = WScreenUtil::instance();
    // The limit is a height of 768, inclusive; the width is the same in both calls.
    util.setScreenSize({ 1280, 768 });
    EXPECT_TRUE(WStyleUtils::isSmallScreen());
    util.setScreenSize({ 1280, 769 });
    EXPECT_FALSE(WStyleUtils::isSmallScreen());

    const struct {
        double screenWidth;
        std::optional<double> itemWidth;
        int expected;
    } cases[] = {
        { 1199, 500, 2 },
        { 400, 500, 1 },
        { 1500, 500, 3 },
        { 100, 343, 1 },
        { 1000, 250, 4 },
    };
    // The count is the number of whole items that fit, but at least 1: 1199 / 500 gives 2, and 400
    // / 500 still gives 1.
    for (const auto& c : cases) {
        util.setScreenSize({ c.screenWidth, 800 });
        EXPECT_EQ(WStyleUtils::getResponsiveCrossAxisCount(nullptr, c.itemWidth), c.expected) << c.screenWidth;
    }
    // The default item width is 500 w: at design scale 1 a 1280-wide window fits 2.
    util.setScreenSize({ 1280, 800 });
    EXPECT_EQ(WStyleUtils::getResponsiveCrossAxisCount(nullptr), 2);

    QWidget context;
    context.resize(400, 300);
    EXPECT_DOUBLE_EQ(WStyleUtils::getCurrentWidth(&context), 400);
    // Counts from the widget's 400 pixels; the 1280-wide screen would give 2.
    EXPECT_EQ(WStyleUtils::getResponsiveCrossAxisCount(&context, 500), 1);
}

TEST(WStyleUtilsTest, EdgeInsetsPreferTheSideThenTheAxisThenAll)
{
    EXPECT_EQ(WStyleUtils::getEdgeInsert({ .horizontal = 16, .left = 4 }), QMarginsF(4, 0, 16, 0));
    EXPECT_EQ(WStyleUtils::getEdgeInsert({ .all = 8, .vertical = 2 }), QMarginsF(8, 2, 8, 2));
    // QMarginsF takes left, top, right, bottom. Left and right fall back to horizontal (3), top
    // and bottom have their own values, so `all` is not used.
    EXPECT_EQ(WStyleUtils::getEdgeInsert({ .all = 1, .bottom = 5, .horizontal = 3, .top = 7 }), QMarginsF(3, 7, 3, 5));
    EXPECT_EQ(WStyleUtils::getEdgeInsert({}), QMarginsF());
}

TEST(WStyleUtilsTest, MediaQueryDataNeedsExactlyOneWindowAndIsKept)
{
    WStyleUtils::resetMediaQueryDataForTest();
    // Visible windows left by other tests would count as views and spoil the cases of none and
    // one.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
    EXPECT_FALSE(WStyleUtils::getMediaQueryData().has_value()) << "no platform view yet";

    QWidget first;
    first.setAttribute(Qt::WA_DontShowOnScreen, true);
    first.resize(640, 480);
    QWidget second;
    second.setAttribute(Qt::WA_DontShowOnScreen, true);
    first.show();
    second.show();
    QApplication::processEvents();
    EXPECT_FALSE(WStyleUtils::getMediaQueryData().has_value()) << "two views: none, nothing kept";

    second.hide();
    const auto data = WStyleUtils::getMediaQueryData();
    ASSERT_TRUE(data.has_value()) << "a later call tries again";
    EXPECT_EQ(data->size, QSizeF(640, 480));

    first.resize(800, 600);
    second.show();
    // Two windows are visible again and the first has a new size, so only the kept value can give
    // 640 x 480.
    EXPECT_EQ(WStyleUtils::getMediaQueryData()->size, QSizeF(640, 480)) << "kept for the rest of the process";
    WStyleUtils::resetMediaQueryDataForTest();
}

TEST_F(ThemeTest, AmplitudeCountFollowsTheTabletFlag)
{
    EXPECT_EQ(AppConstants::cacheAmplitudeCount(), 66) << "before the device data is loaded";
    WScreenUtil::instance().setTabletLayout(true);
    // The earlier call does not freeze the count: it is worked out again once the flag changes.
    EXPECT_EQ(AppConstants::cacheAmplitudeCount(), 84);
}
