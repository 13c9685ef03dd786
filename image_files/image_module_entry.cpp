// The entry of libvekt-image-files.so: the image-file functions, built into the module with
// the image library, as the program's facade (image_files/image_module.cpp) finds them.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <mutex>
#include <optional>
#include <vector>

#include "image_files/image_files.h"
#include "image_files/image_module.h"
#include "image_files/pixel_rows.h"

namespace vekt::image_files {

namespace {

namespace oiio = OIIO;

// Through the PNG writer in memory and back, so that the rounding is the writer's own.
host::Image unpremultipliedThroughPng(const host::Image& premultiplied)
{
    WriteSettings settings;
    // The colours come in multiplied by alpha, and false has the encoder divide them. PNG is
    // lossless at every compression level, so level 1 affects the size and time of the encoding
    // but no pixel.
    settings.straightAlpha = false;
    settings.pngCompression = 1;
    const EncodedImage encoded = encodeImage("frame.png", premultiplied, settings);
    // The reader serves the encoded bytes from memory, so the name given to open only selects the
    // format. It is declared before `input` and so outlives it.
    oiio::Filesystem::IOMemReader reader(encoded.bytes.data(), encoded.bytes.size());
    oiio::Filesystem::IOProxy* proxy = &reader;
    oiio::ImageSpec asStored;
    // Without this the library would multiply the colours by alpha again on reading, undoing the
    // division wanted here.
    asStored.attribute("oiio:UnassociatedAlpha", 1);
    asStored.attribute("oiio:ioproxy", oiio::TypeDesc::PTR, &proxy);
    // Rows top down, packed, as the file holds them.
    host::Image straight(host::PixelDepth::Byte, premultiplied.bounds());
    const int height = straight.bounds().height();
    std::vector<std::byte> rows(fileRowBytes(straight, 4) * static_cast<std::size_t>(height));
    auto input = oiio::ImageInput::open("frame.png", &asStored);
    if (!input || !input->read_image(0, 0, 0, 4, oiio::TypeDesc::UINT8, rows.data())) {
        // A failed open leaves no ImageInput to hold the message, so it sits in the library's
        // global error state; fetching it clears it.
        if (!input) oiio::geterror();
        throw FileError("the frame could not be made ready to show");
    }
    storeFileRows(straight, 0, height, rows.data(), fileChannels(4, 3));
    return straight;
}

std::mutex deviceLimitMutex;
std::optional<DeviceImageLimit> deviceLimit;

void limitToDevice(const host::DeviceInfo* device)
{
    std::lock_guard lock(deviceLimitMutex);
    // Limits do not nest: if one is set for device A and then one for B, B replaces A, and the
    // null sent when either ends leaves none.
    deviceLimit.reset();
    if (device != nullptr) deviceLimit.emplace(*device);
}

// The loader compares `size` and `build` before it uses any other member. An entry left out here
// would still compile and be a null pointer. The casts choose among overloads of one name.
const ImageModuleFunctions kFunctions{
    .size = sizeof(ImageModuleFunctions),
    .build = VEKT_IMAGE_MODULE_BUILD,
    .readWindows = &readWindows,
    .readImage = static_cast<LoadedImage (*)(const std::filesystem::path&)>(&readImage),
    .readImageInto =
        static_cast<LoadedImage (*)(const std::filesystem::path&, host::Image)>(&readImage),
    .sizeProblem = &sizeProblem,
    .depthHeld = &depthHeld,
    .checkWritable = &checkWritable,
    .encodeImage = static_cast<EncodedImage (*)(const std::filesystem::path&, const host::Image&,
                                                const WriteSettings&)>(&encodeImage),
    .encodeImageAtDefaults = static_cast<std::vector<std::byte> (*)(
        const std::filesystem::path&, const host::Image&, bool)>(&encodeImage),
    .writeFile = &writeFile,
    .writeImage = static_cast<WrittenImage (*)(const std::filesystem::path&, const host::Image&,
                                               const WriteSettings&)>(&writeImage),
    .writeImageAtDefaults =
        static_cast<void (*)(const std::filesystem::path&, const host::Image&, bool)>(&writeImage),
    .unpremultipliedAsPngHolds = &unpremultipliedThroughPng,
    .limitToDevice = &limitToDevice,
    .useCoresForFiles = &useCoresForFiles,
    .readFramesPerSecond = &readFramesPerSecond,
    .readDecodedBytes = &readDecodedBytes,
};

}  // namespace

}  // namespace vekt::image_files

// C linkage keeps the symbol unmangled, so that dlsym finds it under the exact text of
// kImageModuleEntry; the two must change together.
extern "C" __attribute__((visibility("default"))) const vekt::image_files::ImageModuleFunctions*
vekt_image_module()
{
    return &vekt::image_files::kFunctions;
}
