// How many bytes of the heap the process holds, as its allocator counts them.
#pragma once

#include <cstddef>

namespace vekt::testing {

// Under AddressSanitizer its allocator's count, otherwise the C library's.
std::size_t heapBytesInUse();

}  // namespace vekt::testing
