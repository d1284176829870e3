/*
 * Picks a sample count by the layout in force at each call.
 */
#include "ui_kit/app_constants.h"

#include "kit/theme/w_screen_util.h"

int AppConstants::cacheAmplitudeCount()
{
    return WScreenUtil::instance().tabletLayout() ? 84 : 66;
}
