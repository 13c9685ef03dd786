// Image files read and written through OpenImageIO, as host images.
#pragma once

#include <filesystem>
#include <optional>

#include "cli/file_error.h"
#include "host/image.h"

namespace vekt::cli {

struct LoadedImage {
    host::Image image;  // RGBA at the file's depth (the nearest of ours), rows bottom to top
    host::PixelDepth fileDepth;
    // Whether the colours are not multiplied by alpha (PNG, TIFF), rather than multiplied
    // (OpenEXR). Effects get them as the file holds them.
    bool straightAlpha;
    // Whether the file has an alpha channel; without one the image's alpha is opaque.
    bool hasAlpha;
};

// zlib's levels, 0 (stored) to 9 (smallest). Up to the fast level, PNG rows are written
// unfiltered.
constexpr int kFastPngCompression = 3;
// Chosen by timing a 1920 x 1080 frame's write against its size.
constexpr int kDefaultPngCompression = 3;

struct WriteSettings {
    // As for LoadedImage; the format's own way is written.
    bool straightAlpha = true;
    // RGB rather than RGBA when every pixel is opaque: for an input that had no alpha.
    bool dropOpaqueAlpha = false;
    std::optional<int> pngCompression;  // the format's default when absent
    // The depth the file is to hold, converted to from the image's; the image's when absent.
    std::optional<host::PixelDepth> fileDepth;
};

struct WrittenImage {
    host::PixelDepth depth;  // what the file holds: the image's, or the nearest the format has
    int channels;
};

// Throws FileError naming the file when it is missing or not an image OpenImageIO can read.
LoadedImage readImage(const std::filesystem::path& path);

// The depth nearest `depth`, losing the least, that the format named by the extension of `path`
// holds: `depth` itself where the format holds it. Throws FileError as checkWritable does.
host::PixelDepth depthHeld(const std::filesystem::path& path, host::PixelDepth depth);

// Throws FileError when `path` cannot be written: its folder is missing, it is a folder, or no
// image format goes by its extension. Lets a render fail before it starts.
void checkWritable(const std::filesystem::path& path);

// Writes the image at its own depth (or the nearest the format holds), RGBA where the format has
// alpha and RGB where it has not or the settings leave it out, through a PartialFile.
WrittenImage writeImage(const std::filesystem::path& path, const host::Image& image,
                        const WriteSettings& settings);
// RGBA where the format has alpha, at the format's default compression.
void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha);

}  // namespace vekt::cli
