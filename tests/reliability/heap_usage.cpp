#include "heap_usage.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's count, declared here since not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vekt::testing {

std::size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Small blocks in the arenas and large ones mapped on their own.
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace vekt::testing
