#include "cli/image_files.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/partial_file.h"

namespace vekt::cli {

namespace {

namespace oiio = OIIO;

// One frame's pixel conversions are too small for OpenImageIO's thread pool: handing them out
// costs several times what it saves.
void convertOnThisThread()
{
    static std::once_flag set;
    std::call_once(set, [] { oiio::attribute("threads", 1); });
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

// Opens the writer so that nothing in the file depends on when or under which temporary name it
// was written: a frame rendered again, in any chunking, is the same file to the byte. Where the
// writer takes its bytes through a proxy, it is opened under the final file name (which DPX
// records) and writes to the temporary file through `proxy`, which must outlive the writer.
bool openReproducibly(oiio::ImageOutput& output, oiio::ImageSpec layout, const PartialFile& partial,
                      std::unique_ptr<oiio::Filesystem::IOProxy>& proxy)
{
    const std::string_view format = output.format_name();
    // An empty time keeps the OpenEXR and TIFF writers from stamping the present one. (The FITS
    // writer stamps nothing unless given a time, and would misread an empty one; the RLA writer
    // stamps the present time whatever it is given.)
    if (format == "openexr" || format == "tiff") layout.attribute("DateTime", "");
    // The SGI writer leaves its image-name field uninitialised unless it is given one.
    if (format == "sgi") layout.attribute("ImageDescription", partial.target().filename().string());
    if (!output.supports("ioproxy")) {
        // Opened under the temporary name, the HEIF writer could no longer tell from it that an
        // .avif file is to be AV1.
        std::string extension = partial.target().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (format == "heif" && extension == ".avif") layout.attribute("compression", "avif");
        return output.open(partial.path().string(), layout);
    }
    proxy = std::make_unique<oiio::Filesystem::IOFile>(partial.path().string(),
                                                       oiio::Filesystem::IOProxy::Write);
    if (!proxy->opened()) {
        output.errorfmt("{}", std::strerror(errno));
        return false;
    }
    return output.set_ioproxy(proxy.get()) &&
           output.open(partial.target().filename().string(), layout);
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
    const std::size_t component = host::bytesPerComponent(depth);
    std::vector<std::byte> pixels(static_cast<std::size_t>(stored.width) * stored.height *
                                  channels * component);
    if (!input->read_image(0, 0, 0, channels, formatOf(depth), pixels.data())) {
        throw FileError("cannot read " + path.string() + ": " + reason(input->geterror()));
    }

    host::Image image(depth, {0, 0, stored.width, stored.height});
    const bool grey = channels < 3;
    const int alpha = stored.alpha_channel >= 0 ? stored.alpha_channel : (grey ? 1 : 3);
    const int sources[3] = {0, grey ? 0 : 1, grey ? 0 : 2};
    for (int row = 0; row < stored.height; ++row) {
        // Files run top to bottom; our images bottom to top.
        const int y = stored.height - 1 - row;
        for (int x = 0; x < stored.width; ++x) {
            const std::byte* from =
                &pixels[(static_cast<std::size_t>(row) * stored.width + x) * channels * component];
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
    return {std::move(image), depth, stored.get_int_attribute("oiio:UnassociatedAlpha") != 0};
}

void checkWritable(const std::filesystem::path& path)
{
    checkDestination(path);
    writerFor(path);
}

void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha)
{
    checkDestination(path);
    convertOnThisThread();
    std::unique_ptr<oiio::Filesystem::IOProxy> proxy;  // declared first, to outlive the writer
    auto output = writerFor(path);
    const int channels = output->supports("alpha") ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    oiio::ImageSpec layout(width, height, channels, formatOf(image.depth()));
    if (channels == 4) layout.alpha_channel = 3;
    if (straightAlpha) layout.attribute("oiio:UnassociatedAlpha", 1);

    // Rows top to bottom, at the image's own depth, leaving out alpha where the format has none.
    const std::size_t pixelBytes = image.bytesPerPixel() * channels / 4;
    std::vector<std::byte> pixels(static_cast<std::size_t>(width) * height * pixelBytes);
    const host::Bounds& b = image.bounds();
    for (int row = 0; row < height; ++row) {
        const int y = b.y1 + height - 1 - row;
        for (int x = 0; x < width; ++x) {
            std::memcpy(&pixels[(static_cast<std::size_t>(row) * width + x) * pixelBytes],
                        image.pixel(b.x1 + x, y), pixelBytes);
        }
    }

    PartialFile partial(path);
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot write " + path.string() + ": " + reason(why, &partial));
    };
    if (!openReproducibly(*output, layout, partial, proxy)) fail(output->geterror());
    if (!output->write_image(formatOf(image.depth()), pixels.data())) fail(output->geterror());
    if (!output->close()) fail(output->geterror());
    partial.commit();
}

}  // namespace vekt::cli
