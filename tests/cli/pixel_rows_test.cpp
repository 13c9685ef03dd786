// Rows of file pixels into host images and back: every layout of channels at every depth, at
// widths where the last pixel of a row is the only one or one of a few, bit for bit; and files
// read into the memory of an image a sequence is done with.
#include "image_files/pixel_rows.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image_files/image_files.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

using host::PixelDepth;

struct Layout {
    const char* name;
    int count;
    int alpha;             // below 0: none
    int red, green, blue;  // the file channels the image's colours come from
};

const Layout kLayouts[] = {
    {"rgb", 3, -1, 0, 1, 2},           {"rgba", 4, 3, 0, 1, 2},
    {"grey", 1, -1, 0, 0, 0},          {"grey_alpha", 2, 1, 0, 0, 0},
    {"rgba_and_depth", 5, 3, 0, 1, 2}, {"rgb_then_alpha_last", 5, 4, 0, 1, 2},
};

const PixelDepth kDepths[] = {PixelDepth::Byte, PixelDepth::Short, PixelDepth::Half,
                              PixelDepth::Float};

std::uint32_t opaqueBits(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte:
        return 0xFF;
    case PixelDepth::Short:
        return 0xFFFF;
    case PixelDepth::Half:
        return 0x3C00;
    case PixelDepth::Float:
        return 0x3F800000;
    }
    return 0;
}

// Component i of a packed buffer, as its bits.
std::uint32_t bitsAt(const std::byte* data, std::size_t size, std::size_t i)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + i * size, size);
    return bits;
}

void setBits(std::byte* data, std::size_t size, std::size_t i, std::uint32_t bits)
{
    std::memcpy(data + i * size, &bits, size);
}

// Bits that differ from component to component and use every byte of the component, NaNs among
// the floats and halves.
std::uint32_t patternBits(std::size_t i, std::size_t size)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(i * 2654435761u) ^ 0x7FC0A5u;
    return size == 4 ? bits : bits & ((1u << (8 * size)) - 1);
}

class FileRows : public ::testing::TestWithParam<std::tuple<Layout, PixelDepth, int>> {};

TEST_P(FileRows, StoreIntoRgbaBottomUpAndPackBackBitForBit)
{
    const auto& [layout, depth, width] = GetParam();
    constexpr int kHeight = 5;
    const std::size_t size = host::bytesPerComponent(depth);
    const std::size_t fileRow = static_cast<std::size_t>(width) * layout.count;
    std::vector<std::byte> file(fileRow * kHeight * size);
    for (std::size_t i = 0; i < fileRow * kHeight; ++i)
        setBits(file.data(), size, i, patternBits(i, size));

    host::Image image(depth, {0, 0, width, kHeight});
    const image_files::FileChannels channels =
        image_files::fileChannels(layout.count, layout.alpha);
    EXPECT_EQ(channels.red, layout.red);
    EXPECT_EQ(channels.green, layout.green);
    EXPECT_EQ(channels.blue, layout.blue);
    EXPECT_EQ(channels.alpha, layout.alpha);
    // In two strips, the second starting part way down.
    image_files::storeFileRows(image, 0, 2, file.data(), channels);
    image_files::storeFileRows(image, 2, kHeight - 2, file.data() + 2 * fileRow * size, channels);

    const int sources[4] = {layout.red, layout.green, layout.blue, layout.alpha};
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::byte* pixel = image.pixel(x, kHeight - 1 - row);
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t expected =
                    sources[c] < 0
                        ? opaqueBits(depth)
                        : bitsAt(file.data(), size,
                                 row * fileRow + static_cast<std::size_t>(x) * layout.count +
                                     sources[c]);
                ASSERT_EQ(bitsAt(pixel, size, c), expected)
                    << "row " << row << ", x " << x << ", channel " << c;
            }
        }
    }

    for (const int packed : {3, 4}) {
        const std::size_t packedRow = static_cast<std::size_t>(width) * packed;
        EXPECT_EQ(image_files::fileRowBytes(image, packed), packedRow * size);
        // One byte past the rows, which packing must leave alone.
        std::vector<std::byte> back(packedRow * (kHeight - 1) * size + 1, std::byte{0x5A});
        // The pattern's alphas are not opaque: leaving them out loses them.
        EXPECT_EQ(image_files::loadFileRows(image, 1, kHeight - 1, packed, back.data()),
                  packed == 4 || layout.alpha < 0);
        for (int row = 1; row < kHeight; ++row) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < packed; ++c) {
                    const std::size_t at =
                        (row - 1) * packedRow + static_cast<std::size_t>(x) * packed + c;
                    ASSERT_EQ(bitsAt(back.data(), size, at),
                              bitsAt(image.pixel(x, kHeight - 1 - row), size, c))
                        << packed << " channels, row " << row << ", x " << x << ", channel " << c;
                }
            }
        }
        EXPECT_EQ(back.back(), std::byte{0x5A}) << packed << " channels";
    }
}

std::string depthWord(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte:
        return "byte";
    case PixelDepth::Short:
        return "short";
    case PixelDepth::Half:
        return "half";
    case PixelDepth::Float:
        return "float";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(EveryLayoutAndDepth, FileRows,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::ValuesIn(kDepths),
                                            ::testing::Values(1, 2, 7)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    depthWord(std::get<1>(test.param)) + "_" +
                                    std::to_string(std::get<2>(test.param)) + "_wide";
                         });

struct OpacityCase {
    const char* name;
    // The alpha bits of the one pixel that differs from opaque white; opaque white itself
    // for an image opaque everywhere.
    std::uint32_t odd;
    bool opaque;
};

class Opacity : public ::testing::TestWithParam<std::tuple<PixelDepth, OpacityCase>> {};

// Checked on its own and while packed as RGB, with the odd pixel inside a row and last in it.
TEST_P(Opacity, IsOpaqueOnlyWhenEveryAlphaIsExactlyOpaqueWhite)
{
    const auto& [depth, c] = GetParam();
    const std::size_t size = host::bytesPerComponent(depth);
    constexpr int kWidth = 9;
    constexpr int kHeight = 4;
    for (const int oddX : {2, kWidth - 1}) {
        host::Image image(depth, {0, 0, kWidth, kHeight});
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                setBits(image.pixel(x, y), size, 3, opaqueBits(depth));
            }
        }
        const std::uint32_t odd = c.odd == 0xFFFFFFFF ? opaqueBits(depth) : c.odd;
        setBits(image.pixel(oddX, 1), size, 3, odd);
        EXPECT_EQ(image_files::isOpaque(image), c.opaque) << std::hex << odd << " at x " << oddX;
        std::vector<std::byte> rgb(image_files::fileRowBytes(image, 3) * kHeight);
        EXPECT_EQ(image_files::loadFileRows(image, 0, kHeight, 3, rgb.data()), c.opaque)
            << std::hex << odd << " at x " << oddX;
        // The rows above and below the odd pixel's lose nothing.
        EXPECT_TRUE(image_files::loadFileRows(image, 0, 2, 3, rgb.data())) << "at x " << oddX;
        EXPECT_TRUE(image_files::loadFileRows(image, 3, 1, 3, rgb.data())) << "at x " << oddX;
    }
}

const OpacityCase kOpacityCases[] = {
    {"opaque_everywhere", 0xFFFFFFFF, true},
    {"one_transparent", 0, false},
    // Opaque white in every bit an AND of the alphas keeps, with one bit more.
    {"one_with_a_bit_more", 0x3E00, false},
    {"one_with_a_bit_less", 0x1C00, false},
};

INSTANTIATE_TEST_SUITE_P(EveryDepth, Opacity,
                         ::testing::Combine(::testing::ValuesIn(kDepths),
                                            ::testing::ValuesIn(kOpacityCases)),
                         [](const auto& test) {
                             return depthWord(std::get<0>(test.param)) + "_" +
                                    std::get<1>(test.param).name;
                         });

TEST(Opacity, AnAlphaOnlyImageIsNotOpaqueRgba)
{
    host::Image alpha(PixelDepth::Byte, {0, 0, 3, 3}, 1);
    std::memset(alpha.data(), 0xFF, alpha.sizeInBytes());
    EXPECT_FALSE(image_files::isOpaque(alpha));
}

struct ReadCase {
    const char* file;
    OIIO::TypeDesc format;
    int channels;
    PixelDepth depth;
};

class ReadIntoSpare : public ::testing::TestWithParam<ReadCase> {};

// The image read is what OpenImageIO reads of the file, whether it is read into new memory or
// into a spare image's; a spare of another shape is left alone.
TEST_P(ReadIntoSpare, GivesTheFilesPixelsInTheSparesMemory)
{
    const ReadCase& c = GetParam();
    ScratchFolder folder;
    constexpr int kWidth = 37;
    constexpr int kHeight = 21;  // more than a strip of rows
    const auto colour = [](int x, int y) {
        return Rgba{static_cast<float>(x) / 36.0f, static_cast<float>(y) / 20.0f,
                    static_cast<float>((x * y) % 11) / 10.0f, (x + y) % 3 == 0 ? 0.25f : 1.0f};
    };
    writeTestImage(folder / c.file, kWidth, kHeight, colour, c.format, c.channels);
    const PixelFile reference = readPixels(folder / c.file);

    const image_files::LoadedImage fresh = image_files::readImage(folder / c.file);
    host::Image spare(c.depth, {0, 0, kWidth, kHeight});
    const std::byte* spareMemory = spare.data();
    const image_files::LoadedImage reused =
        image_files::readImage(folder / c.file, std::move(spare));
    EXPECT_EQ(reused.image.data(), spareMemory);
    const image_files::LoadedImage wrongShape =
        image_files::readImage(folder / c.file, host::Image(c.depth, {0, 0, kWidth, kHeight + 1}));
    EXPECT_EQ(wrongShape.image.bounds(), (host::Bounds{0, 0, kWidth, kHeight}));

    for (const image_files::LoadedImage* loaded : {&fresh, &reused, &wrongShape}) {
        ASSERT_EQ(loaded->image.depth(), c.depth);
        EXPECT_EQ(loaded->hasAlpha, c.channels == 2 || c.channels == 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgba expected = reference.at(x, kHeight - 1 - y);
                for (int ch = 0; ch < 4; ++ch) {
                    // The two conversions to float may round apart by an ulp.
                    ASSERT_NEAR(loaded->image.channel(x, y, ch), expected[ch], 1e-6f)
                        << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadIntoSpare,
    ::testing::Values(ReadCase{"rgb8.png", OIIO::TypeDesc::UINT8, 3, PixelDepth::Byte},
                      ReadCase{"rgba8.png", OIIO::TypeDesc::UINT8, 4, PixelDepth::Byte},
                      ReadCase{"grey8.png", OIIO::TypeDesc::UINT8, 1, PixelDepth::Byte},
                      ReadCase{"greyalpha8.png", OIIO::TypeDesc::UINT8, 2, PixelDepth::Byte},
                      ReadCase{"rgb16.png", OIIO::TypeDesc::UINT16, 3, PixelDepth::Short},
                      ReadCase{"rgbhalf.exr", OIIO::TypeDesc::HALF, 3, PixelDepth::Half},
                      ReadCase{"rgbafloat.tif", OIIO::TypeDesc::FLOAT, 4, PixelDepth::Float},
                      // Read through OpenImageIO's conversion rather than straight.
                      ReadCase{"rgb32.tif", OIIO::TypeDesc::UINT32, 3, PixelDepth::Float}),
    [](const auto& test) {
        std::string name = test.param.file;
        return name.replace(name.find('.'), 1, "_");
    });

}  // namespace
}  // namespace vekt::testing
