// The render's access to clip images: a view of one image held from the host, how it is
// fetched and given back, and where its pixels lie.
#pragma once

#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace vekt::timeslice {

// One clip image held from the host, or none. Bounds run from (x1, y1) to the exclusive
// (x2, y2); data is the first byte of the pixel at (x1, y1); rows are rowBytes apart, which is
// negative for images stored top down.
struct ImageView {
    ImageView() = default;
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;
    // Gives back an image still held.
    ~ImageView();

    OfxPropertySetHandle image = nullptr;
    int rowBytes = 0;
    int bitsPerComponent = 0;
    bool alphaOnly = false;
    OfxRectI bounds{};
    unsigned char* data = nullptr;
};

// Raised inside the render when a clip image cannot be had; the render catches it.
class OfxuNoImageException {};

// Releases what the view holds, then fetches the whole image of `clip` at `time`. False, with
// the view empty, when there is no clip, the host has no image or the image has no data.
bool acquireImage(ImageView& view, OfxImageClipHandle clip, double time);

void releaseImage(ImageView& view);

// Bits per component of an OpenFX pixel depth; 0 for half floats and unknown depths.
int bitDepthOf(const char* depth);

// The pixel at (x, y) counted from the view's bounds origin, or null outside the bounds.
unsigned char* pixelAddress(const ImageView& view, int x, int y);

}  // namespace vekt::timeslice
