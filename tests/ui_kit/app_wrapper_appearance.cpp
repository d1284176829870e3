// The system appearance and the kit's bus each declare a brightness type, so the wrapper tests
// reach the appearance through these helpers.
#include "ui_kit/theme/w_system_appearance.h"

WSystemAppearance* makeTestAppearance(QObject* parent)
{
    return new WSystemAppearance(false, parent);
}

void setTestAppearanceDark(WSystemAppearance* appearance, bool dark)
{
    appearance->setOverride(dark ? WBrightness::dark : WBrightness::light);
}
