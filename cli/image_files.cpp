#include "cli/image_files.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/partial_file.h"
#include "cli/pixel_rows.h"

namespace vekt::cli {

namespace {

namespace oiio = OIIO;

constexpr int kRowsPerStrip = 64;

// libpng's flag for rows written as they are.
constexpr int kPngNoFilter = 0x08;

// One frame's pixel conversions are too small for OpenImageIO's thread pool: handing them out
// costs several times what it saves.
void convertOnThisThread()
{
    static std::once_flag set;
    std::call_once(set, [] {
        oiio::attribute("threads", 1);
        // Frames are read and written on threads of their own; OpenEXR's pool on top of them
        // only adds buffers and hand-offs.
        oiio::attribute("exr_threads", -1);
    });
}

host::PixelDepth depthOf(oiio::TypeDesc format)
{
    switch (format.basetype) {
    case oiio::TypeDesc::UINT8:
    case oiio::TypeDesc::INT8: return host::PixelDepth::Byte;
    case oiio::TypeDesc::UINT16:
    case oiio::TypeDesc::INT16: return host::PixelDepth::Short;
    case oiio::TypeDesc::HALF: return host::PixelDepth::Half;
    default: return host::PixelDepth::Float;
    }
}

oiio::TypeDesc formatOf(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte: return oiio::TypeDesc::UINT8;
    case host::PixelDepth::Short: return oiio::TypeDesc::UINT16;
    case host::PixelDepth::Half: return oiio::TypeDesc::HALF;
    case host::PixelDepth::Float: return oiio::TypeDesc::FLOAT;
    }
    return oiio::TypeDesc::FLOAT;
}

// OpenImageIO's messages end in a newline and may name the temporary file.
std::string reason(std::string message, const PartialFile* partial = nullptr)
{
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (partial != nullptr) {
        const std::string temporary = partial->path().string();
        for (auto at = message.find(temporary); at != std::string::npos;
             at = message.find(temporary)) {
            message.replace(at, temporary.size(), partial->target().string());
        }
    }
    return message.empty() ? "unknown error" : message;
}

std::unique_ptr<oiio::ImageOutput> writerFor(const std::filesystem::path& path)
{
    auto output = oiio::ImageOutput::create(path.string());
    if (!output) {
        oiio::geterror();
        const std::string extension = path.extension().string();
        throw FileError("cannot write " + path.string() + ": " +
                        (extension.empty()
                             ? std::string("the name has no extension to tell the image format")
                             : "no image format goes by \"" + extension + "\""));
    }
    return output;
}

void checkDestination(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
        throw FileError(
            "cannot write " + path.string() + ": the folder " + folder.string() +
            (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist"));
    }
    if (std::filesystem::is_directory(path, error)) {
        throw FileError("cannot write " + path.string() + ": it is a folder");
    }
}

// Grey files and files whose alpha is not the fourth channel: decoded, then their channels
// moved into RGBA one pixel at a time.
void readRearranged(oiio::ImageInput& input, const std::filesystem::path& path, int alpha,
                    host::Image& image)
{
    const int channels = input.spec().nchannels;
    const std::size_t component = host::bytesPerComponent(image.depth());
    const int width = image.width();
    const int height = image.height();
    std::vector<std::byte> pixels(static_cast<std::size_t>(width) * height * channels * component);
    if (!input.read_image(0, 0, 0, channels, formatOf(image.depth()), pixels.data())) {
        throw FileError("cannot read " + path.string() + ": " + reason(input.geterror()));
    }
    const bool grey = channels < 3;
    const int sources[3] = {0, grey ? 0 : 1, grey ? 0 : 2};
    for (int row = 0; row < height; ++row) {
        // Files run top to bottom; our images bottom to top.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const std::byte* from =
                &pixels[(static_cast<std::size_t>(row) * width + x) * channels * component];
            std::byte* to = image.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                std::memcpy(to + c * component, from + sources[c] * component, component);
            }
            if (channels > alpha) {
                std::memcpy(to + 3 * component, from + alpha * component, component);
            } else {
                image.setChannel(x, y, 3, 1.0f);
            }
        }
    }
}

}  // namespace

LoadedImage readImage(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw FileError(path.string() + " does not exist");
    if (std::filesystem::is_directory(path, error)) {
        throw FileError("cannot read " + path.string() + ": it is a folder");
    }
    convertOnThisThread();
    oiio::ImageSpec keepAlphaAsStored;
    keepAlphaAsStored.attribute("oiio:UnassociatedAlpha", 1);
    auto input = oiio::ImageInput::open(path.string(), &keepAlphaAsStored);
    if (!input) throw FileError("cannot read " + path.string() + ": " + reason(oiio::geterror()));
    const oiio::ImageSpec& stored = input->spec();
    const int channels = stored.nchannels;
    // Read at the file's own depth, so that an upload at that depth is one copy.
    const host::PixelDepth depth = depthOf(stored.format);
    host::Image image(depth, {0, 0, stored.width, stored.height});
    const int alpha = stored.alpha_channel >= 0 ? stored.alpha_channel : (channels < 3 ? 1 : 3);
    const bool hasAlpha = channels > alpha;
    if (channels >= 3 && alpha == 3) {
        // RGB or RGBA decoded straight into the image's rows, bottom row last.
        const TopDownRows rows = topDownRows(image);
        if (!input->read_image(0, 0, 0, hasAlpha ? 4 : 3, formatOf(depth), rows.topRow,
                               rows.pixelStride, rows.rowStride)) {
            throw FileError("cannot read " + path.string() + ": " + reason(input->geterror()));
        }
        if (!hasAlpha) fillOpaqueAlpha(image);
    } else {
        readRearranged(*input, path, alpha, image);
    }
    return {std::move(image), depth, stored.get_int_attribute("oiio:UnassociatedAlpha") != 0,
            hasAlpha};
}

host::PixelDepth depthHeld(const std::filesystem::path& path, host::PixelDepth depth)
{
    using enum host::PixelDepth;
    const std::string format = writerFor(path)->format_name();
    const bool integer = depth == Byte || depth == Short;
    if (format == "png" || format == "dpx" || format == "sgi" || format == "pnm") {
        return integer ? depth : Short;
    }
    if (format == "jpeg" || format == "bmp" || format == "targa" || format == "gif" ||
        format == "ico" || format == "webp") {
        return Byte;
    }
    // Half holds every 8-bit level exactly; 16-bit levels need float.
    if (format == "openexr") return depth == Byte ? Half : depth == Short ? Float : depth;
    if (format == "hdr") return Float;
    return depth;
}

void checkWritable(const std::filesystem::path& path)
{
    checkDestination(path);
    writerFor(path);
}

WrittenImage writeImage(const std::filesystem::path& path, const host::Image& image,
                        const WriteSettings& settings)
{
    checkDestination(path);
    convertOnThisThread();
    auto output = writerFor(path);
    const bool alpha = output->supports("alpha") && !(settings.dropOpaqueAlpha && isOpaque(image));
    const int channels = alpha ? 4 : 3;
    oiio::ImageSpec layout(image.width(), image.height(), channels,
                           formatOf(settings.fileDepth.value_or(image.depth())));
    if (alpha) layout.alpha_channel = 3;
    if (settings.straightAlpha) layout.attribute("oiio:UnassociatedAlpha", 1);
    if (settings.pngCompression && std::string(output->format_name()) == "png") {
        layout.attribute("compression", "zip:" + std::to_string(*settings.pngCompression));
        layout.attribute("png:compressionLevel", *settings.pngCompression);
        // The row filters cost more time than their few per cent of size is worth at the fast
        // levels; the slow levels are asked for to make small files.
        if (*settings.pngCompression <= kFastPngCompression) {
            layout.attribute("png:filter", kPngNoFilter);
        }
    }

    PartialFile partial(path);
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot write " + path.string() + ": " + reason(why, &partial));
    };
    if (!output->open(partial.path().string(), layout)) fail(output->geterror());
    // Rows top to bottom, straight from the image, leaving out alpha where it is not written;
    // in strips, so that OpenImageIO's repacking of the strided rows needs a strip's memory,
    // not a frame's.
    const ConstTopDownRows rows = topDownRows(image);
    for (int top = 0; top < image.height(); top += kRowsPerStrip) {
        const int end = std::min(top + kRowsPerStrip, image.height());
        if (!output->write_scanlines(top, end, 0, formatOf(image.depth()),
                                     rows.topRow + rows.rowStride * top, rows.pixelStride,
                                     rows.rowStride)) {
            fail(output->geterror());
        }
    }
    const WrittenImage written{depthOf(output->spec().format), channels};
    if (!output->close()) fail(output->geterror());
    partial.commit();
    return written;
}

void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha)
{
    WriteSettings settings;
    settings.straightAlpha = straightAlpha;
    writeImage(path, image, settings);
}

}  // namespace vekt::cli
