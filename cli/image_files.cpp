#include "image_files.h"

#include <OpenImageIO/imageio.h>

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "partial_file.h"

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
        for (auto at = message.find(temporary); at != std::string::npos; at = message.find(temporary)) {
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
                        (extension.empty() ? std::string("the name has no extension to tell the image format")
                                           : "no image format goes by \"" + extension + "\""));
    }
    return output;
}

void checkDestination(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
        throw FileError("cannot write " + path.string() + ": the folder " + folder.string() +
                        (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist"));
    }
    if (std::filesystem::is_directory(path, error)) {
        throw FileError("cannot write " + path.string() + ": it is a folder");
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
    const oiio::ImageSpec& spec = input->spec();
    const int channels = spec.nchannels;
    std::vector<float> pixels(static_cast<std::size_t>(spec.width) * spec.height * channels);
    if (!input->read_image(0, 0, 0, channels, oiio::TypeDesc::FLOAT, pixels.data())) {
        throw FileError("cannot read " + path.string() + ": " + reason(input->geterror()));
    }

    host::Image image(host::PixelDepth::Float, {0, 0, spec.width, spec.height});
    const bool grey = channels < 3;
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (grey ? 1 : 3);
    for (int row = 0; row < spec.height; ++row) {
        // Files run top to bottom; our images bottom to top.
        const int y = spec.height - 1 - row;
        for (int x = 0; x < spec.width; ++x) {
            const float* p = &pixels[(static_cast<std::size_t>(row) * spec.width + x) * channels];
            image.setChannel(x, y, 0, p[0]);
            image.setChannel(x, y, 1, grey ? p[0] : p[1]);
            image.setChannel(x, y, 2, grey ? p[0] : p[2]);
            image.setChannel(x, y, 3, channels > alpha ? p[alpha] : 1.0f);
        }
    }
    return {std::move(image), depthOf(spec.format), spec.get_int_attribute("oiio:UnassociatedAlpha") != 0};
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
    auto output = writerFor(path);
    const int channels = output->supports("alpha") ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    oiio::ImageSpec spec(width, height, channels, formatOf(image.depth()));
    if (channels == 4) spec.alpha_channel = 3;
    if (straightAlpha) spec.attribute("oiio:UnassociatedAlpha", 1);

    std::vector<float> pixels(static_cast<std::size_t>(width) * height * channels);
    const host::Bounds& b = image.bounds();
    for (int row = 0; row < height; ++row) {
        const int y = b.y1 + height - 1 - row;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                pixels[(static_cast<std::size_t>(row) * width + x) * channels + c] =
                    image.channel(b.x1 + x, y, c);
            }
        }
    }

    PartialFile partial(path);
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot write " + path.string() + ": " + reason(why, &partial));
    };
    if (!output->open(partial.path().string(), spec)) fail(output->geterror());
    if (!output->write_image(oiio::TypeDesc::FLOAT, pixels.data())) fail(output->geterror());
    if (!output->close()) fail(output->geterror());
    partial.commit();
}

}  // namespace vekt::cli
