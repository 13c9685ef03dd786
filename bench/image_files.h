// Image files for the end-to-end run, read and written as vekt-render does: through
// OpenImageIO, as float RGBA host images with rows bottom to top.
#pragma once

#include <filesystem>

#include "image.h"

namespace vekt::bench {

// At float, as vekt-render reads every file, or at `depth`.
host::Image readFrame(const std::filesystem::path& path, host::PixelDepth depth = host::PixelDepth::Float);
// Writes the image at the file depth of `depth`.
void writeFrame(const std::filesystem::path& path, const host::Image& image);

}  // namespace vekt::bench
