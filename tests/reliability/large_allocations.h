// Counts the process's large heap allocations, from any module, the plug-ins it loads too: the
// executable that links this stands in front of the C library's malloc.
#pragma once

#include <cstddef>

namespace vekt::testing {

// While it lives, counts the calls of malloc for at least `bytes` bytes, on any thread. Only
// one may exist at a time.
class LargeAllocations {
public:
    explicit LargeAllocations(std::size_t bytes);
    LargeAllocations(const LargeAllocations&) = delete;
    LargeAllocations& operator=(const LargeAllocations&) = delete;
    ~LargeAllocations();

    std::size_t count() const;

    // False where the count cannot be kept: under a sanitizer, whose allocator stands in
    // front of ours.
    static bool available();
};

}  // namespace vekt::testing
