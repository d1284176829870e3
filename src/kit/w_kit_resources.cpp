#include "kit/w_kit_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerKitAssets()
{
    Q_INIT_RESOURCE(kit_assets);
}

void initKitResources()
{
    static const bool registered = (registerKitAssets(), true);
    Q_UNUSED(registered);
}
