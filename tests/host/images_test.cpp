// Host images: half precision, depth conversion, cropping, and the layout of images in host
// memory handed to CPU effects.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "host/cpu_image.h"
#include "host/half.h"
#include "host/image.h"

namespace vekt::host {
namespace {

TEST(Half, RoundTripsEveryHalfAndRoundsFloatsToNearestEven)
{
    // Covers all 65536 bit patterns, with both zeros, subnormals and infinities. NaNs need only
    // stay NaN, since their payload bits may change.
    for (unsigned bits = 0; bits < 65536; ++bits) {
        const float value = halfToFloat(static_cast<std::uint16_t>(bits));
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(value))));
            continue;
        }
        ASSERT_EQ(floatToHalf(value), bits) << value;
    }
    // Halves between 1 and 2 are 1/1024 apart, so 1/2048 is half a step. The largest finite half
    // is 65504 and the next step would be 65536; 65520 lies midway, and the tie goes to infinity.
    const struct {
        float value;
        std::uint16_t half;
    } rounded[] = {
        {1.0f + 1.0f / 2048.0f, 0x3c00},  // half way between 1 and the next half: to even
        {1.0f + 3.0f / 2048.0f, 0x3c02},  // half way, rounding up to even
        {65520.0f, 0x7c00},               // rounds to infinity
        {1e-8f, 0x0000},                  // below half the smallest subnormal
        {-2.0f, 0xc000},
    };
    for (const auto& r : rounded) EXPECT_EQ(floatToHalf(r.value), r.half) << r.value;
}

TEST(ImageDepths, ConvertWithRoundingAndClamping)
{
    Image source(PixelDepth::Float, {0, 0, 3, 1});
    // One value below the range, one inside and one above: the integer depths clamp the outer two
    // to their ends.
    const float values[] = {-0.5f, 0.5f, 1.5f};
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 4; ++c) source.setChannel(x, 0, c, values[x]);
    }
    const Image bytes = convert(source, PixelDepth::Byte);
    EXPECT_EQ(std::to_integer<int>(*bytes.pixel(0, 0)), 0);
    EXPECT_EQ(std::to_integer<int>(*bytes.pixel(1, 0)), 128);  // 127.5 rounds to even
    EXPECT_EQ(std::to_integer<int>(*bytes.pixel(2, 0)), 255);
    const Image halves = convert(source, PixelDepth::Half);
    EXPECT_EQ(halves.channel(2, 0, 0), 1.5f) << "half keeps values beyond 1";
    // 0.5 * 65535 = 32767.5 rounds to the even 32768, and reading the channel divides by 65535
    // again.
    EXPECT_EQ(convert(source, PixelDepth::Short).channel(1, 0, 3), 32768.0f / 65535.0f);
}

TEST(ImageCrop, KeepsPixelsInsideAndZeroesTheRest)
{
    Image source(PixelDepth::Float, {10, 20, 14, 22});
    source.setChannel(13, 21, 2, 0.75f);
    // The window overlaps the source only at x 12 to 13 and y 21. Coordinates stay absolute, so
    // the pixel set at (13, 21) is found under the same numbers after the crop, while (15, 22)
    // lies outside the source and reads 0.
    const Image cropped = crop(source, {12, 21, 16, 23});
    EXPECT_EQ(cropped.bounds(), (Bounds{12, 21, 16, 23}));
    EXPECT_EQ(cropped.channel(13, 21, 2), 0.75f);
    EXPECT_EQ(cropped.channel(15, 22, 0), 0.0f);
}

TEST(CpuImages, LayRowsBottomUpOrTopDownFromTheFirstPixel)
{
    Image pixels(PixelDepth::Byte, {5, 7, 7, 10});
    // The first channel of each row stores its own y, 7 to 9, so the bytes tell which row is
    // where.
    for (int y = 7; y < 10; ++y) pixels.setChannel(5, y, 0, static_cast<float>(y) / 255.0f);
    for (const bool topDown : {false, true}) {
        CpuImage image(pixels, topDown);
        // Two pixels of four one-byte channels make 8 bytes a row. Top down, the stride is
        // negative and data() still points at the row of y = 7, so the same index arithmetic
        // reaches each row in both layouts.
        EXPECT_EQ(image.rowBytes(), topDown ? -8 : 8);
        const auto* first = static_cast<const unsigned char*>(image.data());
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(first[row * image.rowBytes()], 7 + row) << (topDown ? "top down" : "bottom up");
        }
        // copyTo has to undo either layout, so the copy matches the original byte for byte.
        Image back(PixelDepth::Byte, pixels.bounds());
        image.copyTo(back);
        EXPECT_EQ(std::memcmp(back.data(), pixels.data(), pixels.sizeInBytes()), 0);
    }
}

}  // namespace
}  // namespace vekt::host
