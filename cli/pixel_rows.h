// Host images as image files lay them out: rows top to bottom, so that a reader or writer moves
// whole rows straight into or out of the image, and the few whole-image passes a change of
// channels needs.
#pragma once

#include <cstddef>

#include "host/image.h"

namespace vekt::cli {

// Where a file's first (top) row starts in an image and how far apart its pixels and rows are:
// rows run upwards in memory, so the row stride is negative.
struct TopDownRows {
    std::byte* topRow;
    std::ptrdiff_t pixelStride;
    std::ptrdiff_t rowStride;
};

struct ConstTopDownRows {
    const std::byte* topRow;
    std::ptrdiff_t pixelStride;
    std::ptrdiff_t rowStride;
};

TopDownRows topDownRows(host::Image& image);
ConstTopDownRows topDownRows(const host::Image& image);

// Sets the alpha of every pixel of an RGBA image to opaque white, for files without alpha.
void fillOpaqueAlpha(host::Image& image);

// Whether every pixel of an RGBA image has alpha exactly opaque white: writing such an image
// without its alpha loses nothing.
bool isOpaque(const host::Image& image);

}  // namespace vekt::cli
