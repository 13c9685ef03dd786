// How many bytes of the heap the process holds, as its allocator counts them.
#pragma once

#include <cstddef>
#include <optional>

namespace vekt::testing {

// Under AddressSanitizer its allocator's count, otherwise the C library's, taken once every
// other thread of the process is asleep: the OpenCL runtime's worker threads go on freeing
// what a finished command held after clFinish() has returned, so a count taken at once may
// still hold it. Empty when the other threads did not all fall asleep within many seconds.
std::optional<std::size_t> settledHeapBytesInUse();

}  // namespace vekt::testing
