/*
 * Replaces the C allocation functions for the whole process and forwards their calls to glibc's
 * __libc_ entry points, adding to a counter on the way when a count is open. The flag and both
 * counters are process-wide atomics rather than members of PluginHeapCount, so opening a count
 * resets them.
 */
#include "bench/allocation_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <string_view>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
}

namespace vekt::bench {

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> allocationCalls{0};
std::atomic<long long> freeCalls{0};
// dladdr is not expected to allocate, but a call it makes must not be attributed again.
thread_local bool attributing = false;

bool madeByPlugin(const void* returnAddress)
{
    // The flag is per thread: a heap call made inside dladdr stops here instead of recursing,
    // while other threads go on attributing theirs.
    if (attributing) return false;
    attributing = true;
    Dl_info info{};
    const bool found = dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr;
    attributing = false;
    return found && std::string_view(info.dli_fname).ends_with(".ofx");
}

void note(std::atomic<long long>& calls, const void* returnAddress)
{
    // Testing the flag first keeps dladdr out of heap calls made while no count is open.
    if (counting.load(std::memory_order_relaxed) && madeByPlugin(returnAddress)) {
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

PluginHeapCount::PluginHeapCount()
{
    allocationCalls = 0;
    freeCalls = 0;
    // Set last, so that the resets cannot wipe out calls already counted.
    counting = true;
}

PluginHeapCount::~PluginHeapCount()
{
    counting = false;
}

long long PluginHeapCount::allocations() const
{
    return allocationCalls.load();
}

long long PluginHeapCount::frees() const
{
    return freeCalls.load();
}

}  // namespace vekt::bench

extern "C" {

void* malloc(std::size_t size) noexcept
{
    // The address must be taken here; inside note it would name this function, not its caller.
    vekt::bench::note(vekt::bench::allocationCalls, __builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    vekt::bench::note(vekt::bench::allocationCalls, __builtin_return_address(0));
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept
{
    vekt::bench::note(vekt::bench::allocationCalls, __builtin_return_address(0));
    return __libc_realloc(memory, size);
}

void free(void* memory) noexcept
{
    // Freeing null releases nothing and is not counted.
    if (memory != nullptr) vekt::bench::note(vekt::bench::freeCalls, __builtin_return_address(0));
    __libc_free(memory);
}

}
