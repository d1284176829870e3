#pragma once

#include <cstdlib>
#include <ctime>

// With TZ unset the C library checks the system zone file again on every local-time conversion,
// which dominates reading thousands of stored dates. Naming that same file makes it read once.
// Call at process start, before any thread exists; a TZ the user set is left alone.
inline void pinProcessTimeZone()
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}
