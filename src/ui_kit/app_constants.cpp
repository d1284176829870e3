#include "ui_kit/app_constants.h"

#include "ui_kit/w_ui_kit_hooks.h"

int AppConstants::cacheAmplitudeCount()
{
    return WUiKitHooks::tabletLayout() ? 84 : 66;
}
