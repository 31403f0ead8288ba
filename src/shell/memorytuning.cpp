#include "memorytuning.h"

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocatorForPictures()
{
#if defined(__GLIBC__)
    // One area per two cores, at least two: decoders still rarely wait for each other.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    (void)mallopt(M_ARENA_MAX, std::max(2, cores / 2));
#endif
}
