/*
 * Each instance() builds its shared object on the first call.
 */
#include "kit/w_future_utils.h"

WFutureUtils& WFutureUtils::instance()
{
    static WFutureUtils utils;
    return utils;
}

WFnUtils& WFnUtils::instance()
{
    static WFnUtils utils;
    return utils;
}
