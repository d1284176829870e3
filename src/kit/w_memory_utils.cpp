#include "kit/w_memory_utils.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void WMemoryUtils::releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
