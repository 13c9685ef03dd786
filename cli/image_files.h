// Image files read and written through OpenImageIO, as host images.
#pragma once

#include <filesystem>

#include "file_error.h"
#include "image.h"

namespace vekt::cli {

struct LoadedImage {
    host::Image image;  // float RGBA, rows bottom to top
    host::PixelDepth fileDepth;  // the depth the file stores, nearest of ours
};

// Throws FileError naming the file when it is missing or not an image OpenImageIO can read.
LoadedImage readImage(const std::filesystem::path& path);

// Throws FileError when `path` cannot be written: its folder is missing, it is a folder, or no
// image format goes by its extension. Lets a render fail before it starts.
void checkWritable(const std::filesystem::path& path);

// Writes the image at its own depth, RGBA where the format has alpha and RGB where it has not,
// through a PartialFile.
void writeImage(const std::filesystem::path& path, const host::Image& image);

}  // namespace vekt::cli
