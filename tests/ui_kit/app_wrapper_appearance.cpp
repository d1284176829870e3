// Helpers shared by the wrapper tests: a private appearance they can switch.
#include "kit/theme/w_system_appearance.h"

WSystemAppearance* makeTestAppearance(QObject* parent)
{
    return new WSystemAppearance(false, parent);
}

void setTestAppearanceDark(WSystemAppearance* appearance, bool dark)
{
    appearance->setOverride(dark ? WBrightness::dark : WBrightness::light);
}
