#include "ui_kit/app_constants.h"

#include "kit/theme/w_ui_kit_hooks.h"

int AppConstants::cacheAmplitudeCount()
{
    return WUiKitHooks::tabletLayout() ? 84 : 66;
}
