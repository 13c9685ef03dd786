#include "image_files.h"

#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace vekt::cli {

namespace {

namespace oiio = OIIO;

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

}  // namespace

LoadedImage readImage(const std::filesystem::path& path)
{
    auto input = oiio::ImageInput::open(path.string());
    if (!input) {
        throw ImageFileError("cannot read " + path.string() + ": " + oiio::geterror());
    }
    const oiio::ImageSpec& spec = input->spec();
    const int channels = spec.nchannels;
    std::vector<float> pixels(static_cast<std::size_t>(spec.width) * spec.height * channels);
    if (!input->read_image(0, 0, 0, channels, oiio::TypeDesc::FLOAT, pixels.data())) {
        throw ImageFileError("cannot read " + path.string() + ": " + input->geterror());
    }

    host::Image image(host::PixelDepth::Float, {0, 0, spec.width, spec.height});
    for (int row = 0; row < spec.height; ++row) {
        // Files run top to bottom; our images bottom to top.
        const int y = spec.height - 1 - row;
        for (int x = 0; x < spec.width; ++x) {
            const float* p = &pixels[(static_cast<std::size_t>(row) * spec.width + x) * channels];
            const bool grey = channels < 3;
            image.setChannel(x, y, 0, p[0]);
            image.setChannel(x, y, 1, grey ? p[0] : p[1]);
            image.setChannel(x, y, 2, grey ? p[0] : p[2]);
            const int alpha = grey ? 1 : 3;
            image.setChannel(x, y, 3, channels > alpha ? p[alpha] : 1.0f);
        }
    }
    return {std::move(image), depthOf(spec.format)};
}

void writeImage(const std::filesystem::path& path, const host::Image& image)
{
    const std::filesystem::path temporary =
        path.parent_path() /
        ("." + path.stem().string() + ".partial-" + std::to_string(getpid()) + path.extension().string());
    const auto fail = [&](const std::string& why) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw ImageFileError("cannot write " + path.string() + ": " + why);
    };

    auto output = oiio::ImageOutput::create(path.string());
    if (!output) fail(oiio::geterror());
    const int width = image.width();
    const int height = image.height();
    oiio::ImageSpec spec(width, height, 4, formatOf(image.depth()));
    spec.alpha_channel = 3;
    if (!output->open(temporary.string(), spec)) fail(output->geterror());

    std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
    const host::Bounds& b = image.bounds();
    for (int row = 0; row < height; ++row) {
        const int y = b.y1 + height - 1 - row;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                pixels[(static_cast<std::size_t>(row) * width + x) * 4 + c] =
                    image.channel(b.x1 + x, y, c);
            }
        }
    }
    if (!output->write_image(oiio::TypeDesc::FLOAT, pixels.data()) || !output->close()) {
        fail(output->geterror());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) fail(error.message());
}

}  // namespace vekt::cli
