/*
 * Puts a malloc in front of the C library's that compares each size with a process-wide threshold,
 * which a LargeAllocations object sets while it lives, and then forwards the call.
 */
#include "tests/reliability/large_allocations.h"

#include <atomic>

namespace {

// 0 while nothing is counted.
std::atomic<std::size_t> countedFrom{0};
std::atomic<std::size_t> counted{0};

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The C library's own allocator, which its malloc also calls.
extern "C" void* __libc_malloc(std::size_t size);

extern "C" __attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    const std::size_t from = countedFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from) counted.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace vekt::testing {

LargeAllocations::LargeAllocations(std::size_t bytes)
{
    // Zeroed before the threshold opens the count; the other way round, an allocation on another
    // thread could be counted and then wiped.
    counted.store(0);
    countedFrom.store(bytes);
}

LargeAllocations::~LargeAllocations()
{
    countedFrom.store(0);
}

std::size_t LargeAllocations::count() const
{
    return counted.load();
}

bool LargeAllocations::available()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

}  // namespace vekt::testing
