// Reading and writing image files through OpenImageIO, as host images.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "image.h"

namespace vekt::cli {

class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadedImage {
    host::Image image;  // float RGBA, rows bottom to top
    host::PixelDepth fileDepth;  // the depth the file stores, nearest of ours
};

LoadedImage readImage(const std::filesystem::path& path);

// Writes to a temporary file beside `path` and renames it into place, so that a failed write
// never leaves a partial file behind.
void writeImage(const std::filesystem::path& path, const host::Image& image);

}  // namespace vekt::cli
