/*
 * Maps between the host's bottom-up images and the top-down rows of image files, and makes
 * whole-image passes over alpha. The row views point into the image's own memory and copy nothing,
 * so they are valid only as long as it is. The alpha passes choose a component type from the
 * image's depth and then walk its buffer as one flat list.
 */
#include "cli/pixel_rows.h"

#include <cstdint>
#include <span>

namespace vekt::cli {

namespace {

// The bits of 1.0 in a 16-bit float: exponent field 15, equal to the bias, and a zero fraction.
// Half alpha can thus be set and compared as plain integers.
constexpr std::uint16_t kHalfOne = 0x3C00;

// Component must have the size of the image's own components, or the list's length and steps no
// longer match its pixels.
template <typename Component>
std::span<Component> components(host::Image& image)
{
    return {reinterpret_cast<Component*>(image.data()), image.sizeInBytes() / sizeof(Component)};
}

template <typename Component>
std::span<const Component> components(const host::Image& image)
{
    return {reinterpret_cast<const Component*>(image.data()),
            image.sizeInBytes() / sizeof(Component)};
}

template <typename Component>
void fillAlpha(host::Image& image, Component opaque)
{
    const std::span<Component> values = components<Component>(image);
    // Alpha is the fourth component, so it sits at 3, 7, 11 and so on.
    for (std::size_t i = 3; i < values.size(); i += 4) values[i] = opaque;
}

template <typename Component>
bool allAlpha(const host::Image& image, Component opaque)
{
    const std::span<const Component> values = components<Component>(image);
    bool all = true;
    // No early exit: a branch-free pass over the image is faster than one that stops.
    for (std::size_t i = 3; i < values.size(); i += 4) all &= values[i] == opaque;
    return all;
}

}  // namespace

TopDownRows topDownRows(host::Image& image)
{
    const auto row = static_cast<std::ptrdiff_t>(image.rowBytes());
    // With 3 rows of 400 bytes the top row starts at byte 800 and each next row lies 400 bytes
    // lower. An image without rows keeps its data pointer, as the formula would step in front of
    // the buffer.
    std::byte* top = image.height() > 0 ? image.data() + row * (image.height() - 1) : image.data();
    return {top, static_cast<std::ptrdiff_t>(image.bytesPerPixel()), -row};
}

ConstTopDownRows topDownRows(const host::Image& image)
{
    // The cast only reuses the arithmetic above: nothing is written, and the result is const
    // again.
    const TopDownRows rows = topDownRows(const_cast<host::Image&>(image));
    return {rows.topRow, rows.pixelStride, rows.rowStride};
}

void fillOpaqueAlpha(host::Image& image)
{
    if (image.components() != 4) return;
    switch (image.depth()) {
    case host::PixelDepth::Byte:
        fillAlpha<std::uint8_t>(image, 0xFF);
        return;
    case host::PixelDepth::Short:
        fillAlpha<std::uint16_t>(image, 0xFFFF);
        return;
    case host::PixelDepth::Half:
        fillAlpha<std::uint16_t>(image, kHalfOne);
        return;
    case host::PixelDepth::Float:
        fillAlpha<float>(image, 1.0f);
        return;
    }
}

bool isOpaque(const host::Image& image)
{
    // An image without four components has no alpha to drop, so the answer is false.
    if (image.components() != 4) return false;
    switch (image.depth()) {
    case host::PixelDepth::Byte: return allAlpha<std::uint8_t>(image, 0xFF);
    case host::PixelDepth::Short: return allAlpha<std::uint16_t>(image, 0xFFFF);
    case host::PixelDepth::Half: return allAlpha<std::uint16_t>(image, kHalfOne);
    case host::PixelDepth::Float: return allAlpha<float>(image, 1.0f);
    }
    return false;
}

}  // namespace vekt::cli
