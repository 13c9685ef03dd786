#include "bench/memory_copy.h"

#include <algorithm>
#include <cstring>

#include "bench/worker_pool.h"

namespace vekt::bench {

namespace {

// Slices start on whole pages, so no two threads write one cache line.
constexpr std::size_t kPage = 4096;

}  // namespace

MemoryCopy::MemoryCopy(std::size_t bytes)
    : bytes_(bytes),
      from_(std::make_unique_for_overwrite<std::byte[]>(bytes)),
      to_(std::make_unique_for_overwrite<std::byte[]>(bytes))
{
    // Touched once here, so that page faults are not timed.
    std::memset(from_.get(), 1, bytes_);
    std::memset(to_.get(), 0, bytes_);
}

void MemoryCopy::run()
{
    const std::size_t pages = (bytes_ + kPage - 1) / kPage;
    workerPool().forEachSlice(pages, [this](std::size_t first, std::size_t last) {
        const std::size_t begin = first * kPage;
        const std::size_t end = std::min(last * kPage, bytes_);
        std::memcpy(to_.get() + begin, from_.get() + begin, end - begin);
    });
}

}  // namespace vekt::bench
