/*
 * Makes noise images for the benchmarks and keeps them for reuse. noiseFrame looks in a static map
 * and calls makeFrame on a miss, which fills the channels in parallel through the shared worker
 * pool. Each value depends only on channel index and seed, so the image is the same for any number
 * of threads.
 */
#include "bench/test_frames.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

#include "bench/worker_pool.h"
#include "host/half.h"

namespace vekt::bench {

namespace {

// A value in [0, 1) from a pixel channel's position and the seed (a 32-bit integer hash).
float noise(std::uint32_t index, unsigned seed)
{
    std::uint32_t h = index * 0x9E3779B1u ^ (seed + 1) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and never
    // rounds up to 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

void storeChannel(std::byte* at, host::PixelDepth depth, float value)
{
    switch (depth) {
    // Adding 0.5 rounds to nearest: 0.5 becomes 128, and values below 1 stay within 255.
    case host::PixelDepth::Byte: *at = static_cast<std::byte>(value * 255.0f + 0.5f); return;
    case host::PixelDepth::Short: {
        const auto v = static_cast<std::uint16_t>(value * 65535.0f + 0.5f);
        std::memcpy(at, &v, sizeof v);
        return;
    }
    case host::PixelDepth::Half: {
        const std::uint16_t v = host::floatToHalf(value);
        std::memcpy(at, &v, sizeof v);
        return;
    }
    case host::PixelDepth::Float: std::memcpy(at, &value, sizeof value); return;
    }
}

std::shared_ptr<const host::Image> makeFrame(host::PixelDepth depth, host::Bounds bounds,
                                             unsigned seed)
{
    auto frame = std::make_shared<host::Image>(depth, bounds);
    const std::size_t channelBytes = host::bytesPerComponent(depth);
    const std::size_t channels = frame->sizeInBytes() / channelBytes;
    std::byte* data = frame->data();
    workerPool().forEachSlice(channels, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            storeChannel(data + i * channelBytes, depth,
                         noise(static_cast<std::uint32_t>(i), seed));
        }
    });
    return frame;
}

}  // namespace

std::shared_ptr<const host::Image> noiseFrame(host::PixelDepth depth, host::Bounds bounds,
                                              unsigned seed)
{
    using Key = std::tuple<host::PixelDepth, int, int, int, int>;
    static std::map<std::pair<Key, unsigned>, std::shared_ptr<const host::Image>> frames;
    const Key key{depth, bounds.x1, bounds.y1, bounds.x2, bounds.y2};
    // All kept frames share one size and depth, so checking the first key is enough. Clearing
    // drops only the map's share; a caller still holding a frame keeps it alive.
    if (!frames.empty() && frames.begin()->first.first != key) frames.clear();
    auto& frame = frames[{key, seed}];
    if (frame == nullptr) frame = makeFrame(depth, bounds, seed);
    return frame;
}

}  // namespace vekt::bench
