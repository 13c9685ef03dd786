// Image files read and written through OpenImageIO, as host images.
#pragma once

#include <filesystem>

#include "cli/file_error.h"
#include "host/image.h"

namespace vekt::cli {

struct LoadedImage {
    host::Image image;  // RGBA at the file's depth (the nearest of ours), rows bottom to top
    host::PixelDepth fileDepth;
    // Whether the colours are not multiplied by alpha (PNG, TIFF), rather than multiplied
    // (OpenEXR). Effects get them as the file holds them.
    bool straightAlpha;
};

// Throws FileError naming the file when it is missing or not an image OpenImageIO can read.
LoadedImage readImage(const std::filesystem::path& path);

// Throws FileError when `path` cannot be written: its folder is missing, it is a folder, or no
// image format goes by its extension. Lets a render fail before it starts.
void checkWritable(const std::filesystem::path& path);

// Writes the image at its own depth, RGBA where the format has alpha and RGB where it has not,
// through a PartialFile. `straightAlpha` says how the colours relate to alpha, as for
// LoadedImage; the format's own way is written.
void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha);

}  // namespace vekt::cli
