// Channel values from one depth to another, normalised values kept: clamped to [0, 1] (not a
// number to 0) and rounded to nearest even for the integer depths, as Image::setChannel stores
// them. Whole runs at a time, so that uploads convert rows straight into mapped memory.
#pragma once

#include <cstddef>

#include "host/image.h"

namespace vekt::host {

void convertChannels(const std::byte* from, PixelDepth fromDepth, std::byte* to, PixelDepth toDepth,
                     std::size_t count);

}  // namespace vekt::host
