/*
 * Reads and writes four-channel image files through OpenImageIO, converting between the file's
 * top-down rows and the host image's bottom-up rows by starting at the image's last row and
 * stepping backwards. Either direction throws std::runtime_error with the path in its message on
 * failure.
 */
#include "image_files.h"

#include <OpenImageIO/imageio.h>

#include <stdexcept>
#include <vector>

namespace vekt::bench {

namespace {

OIIO::TypeDesc fileFormatOf(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte: return OIIO::TypeDesc::UINT8;
    case host::PixelDepth::Short: return OIIO::TypeDesc::UINT16;
    case host::PixelDepth::Half: return OIIO::TypeDesc::HALF;
    case host::PixelDepth::Float: return OIIO::TypeDesc::FLOAT;
    }
    // Reached only for a value outside the enumerators.
    return OIIO::TypeDesc::FLOAT;
}

}  // namespace

host::Image readFrame(const std::filesystem::path& path, host::PixelDepth depth)
{
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) throw std::runtime_error("cannot read " + path.string() + ": " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    if (spec.nchannels != 4) throw std::runtime_error(path.string() + " is not RGBA");
    host::Image image(depth, {0, 0, spec.width, spec.height});
    // Files run top to bottom, our images bottom to top: read from the last row with a negative
    // row stride.
    const auto rowBytes = static_cast<OIIO::stride_t>(image.rowBytes());
    // In a file of 1080 rows, file row 0 lands at y 1079 and the last row at y 0. OpenImageIO
    // converts the file's samples to the requested type.
    if (!input->read_image(0, 0, 0, 4, fileFormatOf(depth), image.pixel(0, spec.height - 1),
                           OIIO::AutoStride, -rowBytes)) {
        throw std::runtime_error("cannot read " + path.string() + ": " + input->geterror());
    }
    return image;
}

void writeFrame(const std::filesystem::path& path, const host::Image& image)
{
    auto output = OIIO::ImageOutput::create(path.string());
    if (!output) throw std::runtime_error("cannot write " + path.string() + ": " + OIIO::geterror());
    OIIO::ImageSpec spec(image.width(), image.height(), 4, fileFormatOf(image.depth()));
    spec.alpha_channel = 3;
    const auto rowBytes = static_cast<OIIO::stride_t>(image.rowBytes());
    const host::Bounds& b = image.bounds();
    // The top row is y2 - 1 because y2 is exclusive, and the bounds need not start at 0. Closing
    // is checked too, since a writer may report a failure only then.
    if (!output->open(path.string(), spec) ||
        !output->write_image(fileFormatOf(image.depth()), image.pixel(b.x1, b.y2 - 1), OIIO::AutoStride, -rowBytes) ||
        !output->close()) {
        throw std::runtime_error("cannot write " + path.string() + ": " + output->geterror());
    }
}

}  // namespace vekt::bench
