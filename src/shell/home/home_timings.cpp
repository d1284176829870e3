/*
 * Keeps one shared set of timings, made with the defaults on first use, which setForTests
 * overwrites whole.
 */
#include "shell/home/home_timings.h"

namespace {

HomeTimings& homeTimingsInForce()
{
    static HomeTimings value;
    return value;
}

} // namespace

const HomeTimings& HomeTimings::current()
{
    return homeTimingsInForce();
}

void HomeTimings::setForTests(HomeTimings timings)
{
    homeTimingsInForce() = timings;
}
