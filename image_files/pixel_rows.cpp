#include "image_files/pixel_rows.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vekt::image_files {

namespace {

// Components are moved as the bits they are: a float is never loaded as a float, so that no
// NaN can change on the way.
// Calls `work` with a null pointer of the component type of `depth` and the bits of opaque
// white at that depth.
template <typename Work>
void forDepth(host::PixelDepth depth, Work work)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        work(static_cast<std::uint8_t*>(nullptr), std::uint8_t{0xFF});
        return;
    case host::PixelDepth::Short:
        work(static_cast<std::uint16_t*>(nullptr), std::uint16_t{0xFFFF});
        return;
    case host::PixelDepth::Half:
        work(static_cast<std::uint16_t*>(nullptr), std::uint16_t{0x3C00});
        return;
    case host::PixelDepth::Float:
        work(static_cast<std::uint32_t*>(nullptr), std::uint32_t{0x3F800000});
        return;
    }
}

template <typename Word>
Word load(const void* at)
{
    Word value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename Word>
void store(void* at, Word value)
{
    std::memcpy(at, &value, sizeof value);
}

// The word that holds one RGBA pixel of 8- or 16-bit components, where there is one.
template <typename T>
using PixelWord = std::conditional_t<sizeof(T) == 1, std::uint32_t, std::uint64_t>;
template <typename T>
constexpr bool kWordsFit = sizeof(T) <= 2 && std::endian::native == std::endian::little;

// RGB to RGBA with opaque alpha. Each pixel but the last moves as one word read over the next
// pixel's first component, its alpha then set.
template <typename T>
void expandRgb(const T* from, T* to, int width, T opaque)
{
    int x = 0;
    if constexpr (kWordsFit<T>) {
        using Word = PixelWord<T>;
        constexpr int alphaShift = 24 * sizeof(T);
        const Word alpha = static_cast<Word>(opaque) << alphaShift;
        const Word colour = (Word{1} << alphaShift) - 1;
        for (; x + 1 < width; ++x) store(to + 4 * x, (load<Word>(from + 3 * x) & colour) | alpha);
    }
    for (; x < width; ++x) {
        to[4 * x] = from[3 * x];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x + 2];
        to[4 * x + 3] = opaque;
    }
}

// The AND and the OR of alphas left out: every one is opaque white when both are.
template <typename T>
struct AlphaSeen {
    T all = static_cast<T>(~T{0});
    T any = 0;

    void add(T alpha)
    {
        all &= alpha;
        any |= alpha;
    }
    bool only(T opaque) const { return all == opaque && any == opaque; }
};

// RGBA to RGB. Each pixel but the last moves as one word, whose alpha lands on the next pixel's
// first component and is overwritten by it.
template <typename T>
void packRgb(const T* from, T* to, int width, AlphaSeen<T>& alpha)
{
    int x = 0;
    if constexpr (kWordsFit<T>) {
        using Word = PixelWord<T>;
        constexpr int alphaShift = 24 * sizeof(T);
        Word all = ~Word{0};
        Word any = 0;
        for (; x + 1 < width; ++x) {
            const Word pixel = load<Word>(from + 4 * x);
            all &= pixel;
            any |= pixel;
            store(to + 3 * x, pixel);
        }
        alpha.all &= static_cast<T>(all >> alphaShift);
        alpha.any |= static_cast<T>(any >> alphaShift);
    }
    for (; x < width; ++x) {
        to[3 * x] = from[4 * x];
        to[3 * x + 1] = from[4 * x + 1];
        to[3 * x + 2] = from[4 * x + 2];
        alpha.add(from[4 * x + 3]);
    }
}

template <typename T>
void rearrange(const T* from, T* to, int width, const FileChannels& channels, T opaque)
{
    const int count = channels.count;
    for (int x = 0; x < width; ++x, from += count, to += 4) {
        to[0] = from[channels.red];
        to[1] = from[channels.green];
        to[2] = from[channels.blue];
        to[3] = channels.alpha >= 0 ? from[channels.alpha] : opaque;
    }
}

bool isRgb(const FileChannels& channels)
{
    return channels.red == 0 && channels.green == 1 && channels.blue == 2;
}

template <typename T>
T* imageRow(host::Image& image, int fileRow)
{
    const auto row = static_cast<std::size_t>(image.height() - 1 - fileRow);
    return reinterpret_cast<T*>(image.data() + row * image.rowBytes());
}

template <typename T>
const T* imageRow(const host::Image& image, int fileRow)
{
    return imageRow<T>(const_cast<host::Image&>(image), fileRow);
}

template <typename T>
bool allAlpha(const host::Image& image, T opaque)
{
    const auto* values = reinterpret_cast<const T*>(image.data());
    const std::size_t count = image.sizeInBytes() / sizeof(T);
    // Branch-free reductions, faster than a pass that stops at the first other alpha.
    AlphaSeen<T> alpha;
    for (std::size_t i = 3; i < count; i += 4) alpha.add(values[i]);
    return count >= 4 && alpha.only(opaque);
}

}  // namespace

FileChannels fileChannels(int count, int alpha)
{
    const bool grey = count < 3;
    return {count, 0, grey ? 0 : 1, grey ? 0 : 2, alpha >= 0 && alpha < count ? alpha : -1};
}

void storeFileRows(host::Image& image, int firstRow, int rows, const std::byte* pixels,
                   const FileChannels& channels)
{
    forDepth(image.depth(), [&]<typename T>(T*, T opaque) {
        const int width = image.width();
        const std::size_t rowBytes = static_cast<std::size_t>(width) * channels.count * sizeof(T);
        for (int i = 0; i < rows; ++i) {
            const auto* from = reinterpret_cast<const T*>(pixels + i * rowBytes);
            T* to = imageRow<T>(image, firstRow + i);
            if (channels.count == 4 && isRgb(channels) && channels.alpha == 3) {
                std::memcpy(to, from, rowBytes);
            } else if (channels.count == 3 && isRgb(channels) && channels.alpha < 0) {
                expandRgb(from, to, width, opaque);
            } else {
                rearrange(from, to, width, channels, opaque);
            }
        }
    });
}

bool loadFileRows(const host::Image& image, int firstRow, int rows, int channels, std::byte* pixels)
{
    bool lossless = true;
    forDepth(image.depth(), [&]<typename T>(T*, T opaque) {
        const int width = image.width();
        const std::size_t rowBytes = fileRowBytes(image, channels);
        AlphaSeen<T> alpha;
        for (int i = 0; i < rows; ++i) {
            const T* from = imageRow<T>(image, firstRow + i);
            auto* to = reinterpret_cast<T*>(pixels + i * rowBytes);
            if (channels == 4) {
                std::memcpy(to, from, rowBytes);
            } else {
                packRgb(from, to, width, alpha);
            }
        }
        lossless = channels == 4 || rows <= 0 || width <= 0 || alpha.only(opaque);
    });
    return lossless;
}

std::size_t fileRowBytes(const host::Image& image, int channels)
{
    return static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(channels) *
           host::bytesPerComponent(image.depth());
}

bool isOpaque(const host::Image& image)
{
    if (image.components() != 4) return false;
    bool opaque = false;
    forDepth(image.depth(), [&]<typename T>(T*, T white) { opaque = allAlpha(image, white); });
    return opaque;
}

}  // namespace vekt::image_files
