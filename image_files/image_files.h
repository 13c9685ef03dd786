// Image files read and written as host images: PNG by our own code (image_files/image_files_png.h),
// every other format through OpenImageIO.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/opencl.h"
#include "image_files/file_error.h"

namespace vekt::image_files {

struct LoadedImage {
    host::Image image;  // RGBA at the file's depth (the nearest of ours), rows bottom to top
    host::PixelDepth fileDepth;
    // Whether the colours are not multiplied by alpha (PNG, TIFF), rather than multiplied
    // (OpenEXR). Effects get them as the file holds them.
    bool straightAlpha;
    // Whether the file has an alpha channel; without one the image's alpha is opaque.
    bool hasAlpha;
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

// Deflate's levels for PNG files, 0 (stored) to 9 (smallest); every row is filtered but at 0.
// The default was chosen by timing a 1920 x 1080 frame's write against its size.
constexpr int kDefaultPngCompression = 3;

struct WriteSettings {
    // As for LoadedImage; the format's own way is written.
    bool straightAlpha = true;
    // RGB rather than RGBA when every pixel is opaque: for an input that had no alpha.
    bool dropOpaqueAlpha = false;
    std::optional<int> pngCompression;  // the format's default when absent
    // The depth the file is to hold, converted to from the image's; the image's when absent.
    std::optional<host::PixelDepth> fileDepth;
    // Where the pixels sit, as readWindows found them, in formats that can say so.
    std::optional<ImageWindows> windows;
};

struct WrittenImage {
    host::PixelDepth depth;  // what the file holds: the image's, or the nearest the format has
    int channels;
};

// The windows of the image file, from its header alone; nullopt when its pixels start at the
// origin and fill its display window, as in most files, or when it cannot be read.
std::optional<ImageWindows> readWindows(const std::filesystem::path& path);

// The frame rate the file's header states (OpenEXR's framesPerSecond, DPX's frame rate), from
// its header alone; nullopt when it states none, a rate that is not positive or past 1000, or
// cannot be read.
std::optional<double> readFramesPerSecond(const std::filesystem::path& path);

// The bytes readImage would hold for the file's pixels (RGBA at the nearest of our depths), from
// its header alone; nullopt when the header cannot be read.
std::optional<std::size_t> readDecodedBytes(const std::filesystem::path& path);

// Throws FileError naming the file when it is missing, not a regular file, not an image
// OpenImageIO can read, cut short or corrupt, or larger than the largest image.
LoadedImage readImage(const std::filesystem::path& path);
// The same, into the memory of `spare` when it has the file's size and depth: an image that a
// sequence is done with holds the next frame without a new allocation.
LoadedImage readImage(const std::filesystem::path& path, host::Image spare);

// Nullopt when an image of that size can be read, rendered and written (it fits the host's
// largest window, and the OpenCL device's largest image while a DeviceImageLimit lives);
// otherwise why not, naming the size and the limit.
std::optional<std::string> sizeProblem(long long width, long long height);

// While it lives, the largest image is also no larger than what the device holds: a render
// on that device checks every file's claimed size against it before reading any pixels.
class DeviceImageLimit {
public:
    explicit DeviceImageLimit(const host::DeviceInfo& device);
    DeviceImageLimit(const DeviceImageLimit&) = delete;
    DeviceImageLimit& operator=(const DeviceImageLimit&) = delete;
    ~DeviceImageLimit();
};

// The depth nearest `depth`, losing the least, that the format named by the extension of `path`
// holds: `depth` itself where the format holds it. Throws FileError as checkWritable does.
host::PixelDepth depthHeld(const std::filesystem::path& path, host::PixelDepth depth);

// Throws FileError when `path` cannot be written: its folder is missing, it is a folder, or no
// image format goes by its extension. Lets a render fail before it starts.
void checkWritable(const std::filesystem::path& path);

struct EncodedImage {
    std::vector<std::byte> bytes;
    WrittenImage written;
};

// The file's bytes in the format its extension names, encoded in memory: the image at its own
// depth (or the settings' file depth), RGBA where the format has alpha and RGB where it has not
// or the settings leave it out. Throws FileError naming the file and the image library's reason.
// Callable on any thread.
EncodedImage encodeImage(const std::filesystem::path& path, const host::Image& image,
                         const WriteSettings& settings);
// RGBA where the format has alpha, at the format's default compression.
std::vector<std::byte> encodeImage(const std::filesystem::path& path, const host::Image& image,
                                   bool straightAlpha);

// The cores that the encoding and decoding of `filesAtOnce` files at the same time share: when
// there are more cores than files, those files use the spare ones (OpenEXR's chunks in
// parallel, in one pool of `cores` threads for all the files, read and written in strips of a
// chunk a thread). A PNG file stays on one thread: split, its bytes would depend on the cores.
// Call while no file is being read or written.
void useCoresForFiles(int cores, int filesAtOnce = 1);

// Puts the bytes on disk under `path` through a PartialFile: all of them or, with FileError
// naming the file and the reason (a full disk, say), no file at all. Callable on any thread.
void writeFile(const std::filesystem::path& path, std::span<const std::byte> bytes);

// encodeImage, then writeFile.
WrittenImage writeImage(const std::filesystem::path& path, const host::Image& image,
                        const WriteSettings& settings);
void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha);

}  // namespace vekt::image_files
