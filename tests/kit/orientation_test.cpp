/*
 * Checks when a page with AutoOrientationMixin asks the platform for screen orientations. A
 * recording service stands in for the platform's and keeps the requests in order; since requests
 * are made only after a frame, the tests draw one before they compare. The layout flag and the
 * services are shared by the process, so TearDown puts both back.
 */
#include "kit/ui/auto_orientation_mixin.h"
#include "kit/theme/w_screen_util.h"
#include "platform/w_platform_services.h"
#include "support/wait.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingOrientation : public WOrientationService {
public:
    void setPreferredOrientations(QList<WDeviceOrientation> orientations) override { requests.append(orientations); }
    QList<QList<WDeviceOrientation>> requests;
};

class OrientationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WPlatformServices::setOrientation(orientation);
        window.resize(200, 200);
        window.show();
    }
    void TearDown() override
    {
        WScreenUtil::instance().setTabletLayout(false);
        WPlatformServices::reset();
    }
    // Draws one frame, which runs the callbacks queued for after it.
    void drawFrame()
    {
        window.repaint();
        QApplication::processEvents();
    }

    std::shared_ptr<RecordingOrientation> orientation = std::make_shared<RecordingOrientation>();
    QWidget window;
};

} // namespace

TEST_F(OrientationTest, TabletLayoutAsksNothing)
{
    WScreenUtil::instance().setTabletLayout(true);
    { AutoOrientationMixin page; }
    drawFrame();
    // This page lives through a frame, so opening and closing each get their own; the one above is
    // gone before its first frame.
    auto later = std::make_unique<AutoOrientationMixin>();
    drawFrame();
    later.reset();
    drawFrame();
    EXPECT_TRUE(orientation->requests.isEmpty());
}

TEST_F(OrientationTest, OpenedAndClosedInOneFrameEndsInPortrait)
{
    WScreenUtil::instance().setTabletLayout(false);
    { AutoOrientationMixin page; }
    // Nothing is asked until the frame is drawn. Then both requests run in the order they were
    // queued, so portrait comes last and stays.
    EXPECT_TRUE(orientation->requests.isEmpty());
    drawFrame();
    using O = WDeviceOrientation;
    const QList<QList<O>> expected {
        { O::portraitUp, O::landscapeLeft, O::landscapeRight },
        { O::portraitUp },
    };
    EXPECT_EQ(orientation->requests, expected);
}
