#include "data/catalog/data_resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAppAssets()
{
    Q_INIT_RESOURCE(app_assets);
}

void initDataResources()
{
    static std::once_flag once;
    std::call_once(once, registerAppAssets);
}
