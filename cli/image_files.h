// Image files read and written through OpenImageIO, as host images.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Where a file's pixels sit: the origin of its data window and its display window, in the
// file's own coordinates (y down). OpenEXR keeps overscan and crops this way.
struct ImageWindows {
    int x = 0;
    int y = 0;
    int displayX = 0;
    int displayY = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    bool operator==(const ImageWindows&) const = default;
};

// The windows of the image file, from its header alone; nullopt when its pixels start at the
// origin and fill its display window, as in most files, or when it cannot be read.
std::optional<ImageWindows> readWindows(const std::filesystem::path& path);

// Throws FileError naming the file when it is missing, not a regular file, not an image
// OpenImageIO can read, cut short or corrupt, or larger than the largest image.
LoadedImage readImage(const std::filesystem::path& path);

// Nullopt when an image of that size can be read, rendered and written (it fits the host's
// largest window); otherwise why not, naming the size and the limit.
std::optional<std::string> sizeProblem(long long width, long long height);

// Throws FileError when `path` cannot be written: its folder is missing, it is a folder, or no
// image format goes by its extension. Lets a render fail before it starts.
void checkWritable(const std::filesystem::path& path);

// The file's bytes in the format its extension names, encoded in memory: the image at its own
// depth, RGBA where the format has alpha and RGB where it has not. `straightAlpha` says how the
// colours relate to alpha, as for LoadedImage; the format's own way is written. Throws
// FileError naming the file and the image library's reason. Callable on any thread.
// `windows`, where given, place the pixels as readWindows found them, in formats that can say
// so.
std::vector<std::byte> encodeImage(const std::filesystem::path& path, const host::Image& image,
                                   bool straightAlpha,
                                   const std::optional<ImageWindows>& windows = std::nullopt);

// Puts the bytes on disk under `path` through a PartialFile: all of them or, with FileError
// naming the file and the reason (a full disk, say), no file at all. Callable on any thread.
void writeFile(const std::filesystem::path& path, std::span<const std::byte> bytes);

// encodeImage, then writeFile.
void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha,
                const std::optional<ImageWindows>& windows = std::nullopt);

}  // namespace vekt::cli
