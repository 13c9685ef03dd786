// Host images as image files lay them out: rows top to bottom, pixels packed at the file's
// channel count. Readers and writers move strips of such rows through a small buffer, and these
// loops turn them into the host's RGBA rows, bottom to top, and back, in one pass each.
#pragma once

#include <cstddef>

#include "host/image.h"

namespace vekt::image_files {

// Which of a file's interleaved channels give an image's red, green, blue and alpha; no alpha
// (below 0) makes every pixel opaque.
struct FileChannels {
    int count;
    int red;
    int green;
    int blue;
    int alpha;
};

// The channels of a file of `count` channels whose alpha is channel `alpha` (below 0 or past the
// last channel: none): grey files (fewer than three channels) give the first channel as red,
// green and blue.
FileChannels fileChannels(int count, int alpha);

// Stores `rows` rows of packed file pixels, the file's row `firstRow` (0 at the top) first, into
// an RGBA image of the same width and depth.
void storeFileRows(host::Image& image, int firstRow, int rows, const std::byte* pixels,
                   const FileChannels& channels);

// Packs `rows` rows of an RGBA image, the file's row `firstRow` (0 at the top) first, as
// `channels` components a pixel (3: alpha left out, or 4) into `pixels`. Returns whether the
// packed rows lose nothing: with 3 channels, whether every alpha left out is opaque white.
bool loadFileRows(const host::Image& image, int firstRow, int rows, int channels,
                  std::byte* pixels);

// The bytes of one packed file row of the image's width and depth at `channels` a pixel.
std::size_t fileRowBytes(const host::Image& image, int channels);

// Whether every pixel of an RGBA image has alpha exactly opaque white: writing such an image
// without its alpha loses nothing.
bool isOpaque(const host::Image& image);

}  // namespace vekt::image_files
