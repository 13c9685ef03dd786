// The image-file code lives in a module of its own, libvekt-image-files.so, loaded on first
// use: the image library it links pulls in some 260 shared libraries, whose loading would
// otherwise cost every command a third of a second, `list` and `--help` too. The functions of
// image_files/image_files.h load it and forward to it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/image.h"
#include "image_files/image_files.h"

namespace vekt::image_files {

inline constexpr const char* kImageModuleFile = "libvekt-image-files.so";
// The one symbol the module exports: `const ImageModuleFunctions* vekt_image_module()`.
inline constexpr const char* kImageModuleEntry = "vekt_image_module";

// What the module offers: the functions of image_files/image_files.h, and the preview's colours as
// a PNG file holds them. Module and program come from one build, which `build` names.
struct ImageModuleFunctions {
    std::size_t size;
    const char* build;
    std::optional<ImageWindows> (*readWindows)(const std::filesystem::path&);
    LoadedImage (*readImage)(const std::filesystem::path&);
    LoadedImage (*readImageInto)(const std::filesystem::path&, host::Image);
    std::optional<std::string> (*sizeProblem)(long long, long long);
    host::PixelDepth (*depthHeld)(const std::filesystem::path&, host::PixelDepth);
    void (*checkWritable)(const std::filesystem::path&);
    EncodedImage (*encodeImage)(const std::filesystem::path&, const host::Image&,
                                const WriteSettings&);
    std::vector<std::byte> (*encodeImageAtDefaults)(const std::filesystem::path&,
                                                    const host::Image&, bool);
    void (*writeFile)(const std::filesystem::path&, std::span<const std::byte>);
    WrittenImage (*writeImage)(const std::filesystem::path&, const host::Image&,
                               const WriteSettings&);
    void (*writeImageAtDefaults)(const std::filesystem::path&, const host::Image&, bool);
    host::Image (*unpremultipliedAsPngHolds)(const host::Image&);
    // What a DeviceImageLimit sets inside the module: the device, or none again.
    void (*limitToDevice)(const host::DeviceInfo*);
    void (*useCoresForFiles)(int, int);
    std::optional<double> (*readFramesPerSecond)(const std::filesystem::path&);
    std::optional<std::size_t> (*readDecodedBytes)(const std::filesystem::path&);
};

// The module could not be loaded: the message names the file and the loader's reason.
class ImageModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module's functions, loaded once for the whole process on first use, from any thread;
// throws ImageModuleError when it cannot be loaded.
const ImageModuleFunctions& imageModule();

// Where the module is looked for, in order: beside the executable or library that holds this
// code, then in ../lib/vekt of its folder (an installed program), then, for a program of the
// build tree, in the build's own folder. Absolute paths only.
std::vector<std::filesystem::path> imageModuleCandidates();

// An 8-bit RGBA image whose colours are multiplied by alpha, as a PNG file of it reads back:
// colours divided by alpha and rounded as the image library's PNG writer does, so that a
// preview shows exactly what `render -o x.png` writes.
host::Image unpremultipliedAsPngHolds(const host::Image& premultiplied);

}  // namespace vekt::image_files
