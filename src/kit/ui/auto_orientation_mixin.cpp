/*
 * Requests the allowed device orientations when a page object is built and again when it is
 * destroyed, outside the tablet layout only.
 */
#include "kit/ui/auto_orientation_mixin.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_core_utils.h"
#include "platform/w_platform_services.h"

namespace {

void requestAfterFrame(QList<WDeviceOrientation> orientations)
{
    if (WScreenUtil::instance().tabletLayout())
        return;
    // The callback owns its list and captures nothing of the mixin, so it can run after the page
    // is gone.
    WCoreUtils::addPostFrameCallback([orientations = std::move(orientations)](qint64) {
        WPlatformServices::orientation()->setPreferredOrientations(orientations);
    });
}

} // namespace

AutoOrientationMixin::AutoOrientationMixin()
{
    requestAfterFrame(
        { WDeviceOrientation::portraitUp, WDeviceOrientation::landscapeLeft, WDeviceOrientation::landscapeRight });
}

AutoOrientationMixin::~AutoOrientationMixin() { requestAfterFrame({ WDeviceOrientation::portraitUp }); }
