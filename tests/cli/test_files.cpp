/*
 * Turns colour functions into image files and image files back into arrays of floats, through
 * OpenImageIO, inside folders that delete themselves. Writing and reading both pass floats and
 * both ask for alpha to be left unmultiplied, so a value comes back as it was given, up to the
 * precision of the stored format. A failed write is recorded as a test failure, while a failed
 * read throws.
 */
#include "tests/cli/test_files.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <stdexcept>

namespace vekt::testing {

ScratchFolder::ScratchFolder()
{
    // mkdtemp writes the chosen name over the six X's, so it needs a string it can change, and the
    // path is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vekt-cli-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::contentsOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void writeTestImage(const std::filesystem::path& path, int width, int height, const PixelColour& colour,
                    OIIO::TypeDesc format, int channels)
{
    std::vector<float> values;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba pixel = colour(x, y);
            // Keeps the first channels of the colour, so channels must be 1 to 4. With 2 the file
            // gets red and green, which PixelFile::at reads back as grey and alpha.
            values.insert(values.end(), pixel.begin(), pixel.begin() + channels);
        }
    }
    auto output = OIIO::ImageOutput::create(path.string());
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_TRUE(output) << OIIO::geterror();
    OIIO::ImageSpec layout(width, height, channels, format);
    // The values as given, not divided by alpha.
    layout.attribute("oiio:UnassociatedAlpha", 1);
    ASSERT_TRUE(output->open(path.string(), layout)) << output->geterror();
    ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, values.data())) << output->geterror();
    ASSERT_TRUE(output->close());
}

PixelColour uniform(const Rgba& colour)
{
    // Captured by value, as the returned function outlives the argument.
    return [colour](int, int) { return colour; };
}

Rgba PixelFile::at(int x, int y) const
{
    // Rows follow one another with channels interleaved: in a 16 wide RGBA file, pixel (2, 1)
    // starts at (1 * 16 + 2) * 4 = 72.
    const float* p = &values[(static_cast<std::size_t>(y) * width + x) * channels];
    if (channels < 3) return {p[0], p[0], p[0], channels == 2 ? p[1] : 1.0f};
    return {p[0], p[1], p[2], channels > 3 ? p[3] : 1.0f};
}

PixelFile readPixels(const std::filesystem::path& path)
{
    // Passed to open as a request; without it, readers of formats such as PNG multiply the colour
    // by alpha.
    OIIO::ImageSpec asStored;
    asStored.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path.string(), &asStored);
    if (!input) throw std::runtime_error("cannot read " + path.string() + ": " + OIIO::geterror());
    const OIIO::ImageSpec& stored = input->spec();
    PixelFile file{stored.width, stored.height, stored.nchannels, stored.format, {}};
    file.values.resize(static_cast<std::size_t>(stored.width) * stored.height * stored.nchannels);
    if (!input->read_image(0, 0, 0, stored.nchannels, OIIO::TypeDesc::FLOAT, file.values.data())) {
        throw std::runtime_error("cannot read " + path.string() + ": " + input->geterror());
    }
    return file;
}

float stepOf(OIIO::TypeDesc format)
{
    switch (format.basetype) {
    case OIIO::TypeDesc::UINT8: return 1.0f / 255.0f;
    case OIIO::TypeDesc::UINT16: return 1.0f / 65535.0f;
    // Half floats between 1 and 2 are 1/1024 apart, and closer below 1, so this is the coarsest
    // step for values up to 2.
    case OIIO::TypeDesc::HALF: return 1.0f / 1024.0f;
    default: return 1.0e-6f;
    }
}

}  // namespace vekt::testing
