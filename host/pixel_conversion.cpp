/*
 * Turns runs of channel values from one storage depth into another by way of float.
 * convertChannels copies equal depths as they are; otherwise it picks the source format,
 * convertFrom picks the destination, and convertRun loops with both formats fixed at compile time,
 * so that the depth is not tested again for each value. Each format is a stateless struct with a
 * size, a load and a store.
 */
#include "host/pixel_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/half.h"

namespace vekt::host {

namespace {

// Adding and taking away 2^23 rounds a float in [0, 2^23) to the nearest integer, ties to even,
// as nearbyint does in the default rounding mode, but in a form the compiler vectorises.
constexpr float kRounding = 8388608.0f;

// Scale is the stored value that stands for 1.0, so 255 loads as 1.0 in the Byte form.
template <typename Stored, int Scale>
struct Normalised {
    static constexpr std::size_t size = sizeof(Stored);
    static float load(const std::byte* at)
    {
        // The bytes are copied into a Stored rather than read through a cast pointer, so the
        // address needs no alignment.
        Stored v;
        std::memcpy(&v, at, sizeof v);
        return static_cast<float>(v) / static_cast<float>(Scale);
    }
    static void store(std::byte* at, float value)
    {
        // max(0, NaN) is 0.
        const float clamped = std::min(std::max(0.0f, value), 1.0f);
        // The sum has to be done before the subtraction: at 2^23 floats lie 1 apart, so the
        // addition does the rounding. Storing 0.5 as Byte gives 127.5, then 8388735.5, a tie that
        // goes to the even 8388736, and so 128. The largest scale, 65535, is well below 2^23.
        const auto v =
            static_cast<Stored>((clamped * static_cast<float>(Scale) + kRounding) - kRounding);
        std::memcpy(at, &v, sizeof v);
    }
};

using Byte = Normalised<std::uint8_t, 255>;
using Short = Normalised<std::uint16_t, 65535>;

struct Half {
    static constexpr std::size_t size = 2;
    static float load(const std::byte* at)
    {
        std::uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return halfToFloat(v);
    }
    static void store(std::byte* at, float value)
    {
        const std::uint16_t v = floatToHalf(value);
        std::memcpy(at, &v, sizeof v);
    }
};

struct Float {
    static constexpr std::size_t size = 4;
    static float load(const std::byte* at)
    {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    // Not clamped, so values outside [0, 1] and NaN pass through.
    static void store(std::byte* at, float value) { std::memcpy(at, &value, sizeof value); }
};

template <typename From, typename To>
void convertRun(const std::byte* from, std::byte* to, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        To::store(to + i * To::size, From::load(from + i * From::size));
    }
}

template <typename From>
void convertFrom(const std::byte* from, std::byte* to, PixelDepth toDepth, std::size_t count)
{
    switch (toDepth) {
    case PixelDepth::Byte: convertRun<From, Byte>(from, to, count); return;
    case PixelDepth::Short: convertRun<From, Short>(from, to, count); return;
    case PixelDepth::Half: convertRun<From, Half>(from, to, count); return;
    case PixelDepth::Float: convertRun<From, Float>(from, to, count); return;
    }
}

}  // namespace

void convertChannels(const std::byte* from, PixelDepth fromDepth, std::byte* to, PixelDepth toDepth,
                     std::size_t count)
{
    // Equal depths keep their exact bits. The count is of channel values, not pixels, and memcpy
    // needs the two runs not to overlap.
    if (fromDepth == toDepth) {
        std::memcpy(to, from, count * bytesPerComponent(fromDepth));
        return;
    }
    switch (fromDepth) {
    case PixelDepth::Byte: convertFrom<Byte>(from, to, toDepth, count); return;
    case PixelDepth::Short: convertFrom<Short>(from, to, toDepth, count); return;
    case PixelDepth::Half: convertFrom<Half>(from, to, toDepth, count); return;
    case PixelDepth::Float: convertFrom<Float>(from, to, toDepth, count); return;
    }
}

}  // namespace vekt::host
