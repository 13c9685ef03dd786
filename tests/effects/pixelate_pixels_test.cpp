// Pixelate's two kernels on the real OpenCL runtime against a CPU reference of the mosaic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/effects/pixelate_expectations.h"
#include "tests/effects/pixelate_rendering.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing::pixelate {
namespace {

const Bounds kWindow{13, 7, 13 + 61, 7 + 37};

struct MosaicCase {
    std::string name;
    double horizontal;
    double vertical;
    double pixelAspect = 1.0;
};

void PrintTo(const MosaicCase& tested, std::ostream* out)
{
    *out << tested.name;
}

EffectUnderTest pixelateWith(const MosaicCase& settings)
{
    EffectUnderTest effect = createEffect("vekt.Pixelate", kOfxImageEffectContextFilter);
    setParam(effect, kHorizontal, {settings.horizontal});
    setParam(effect, kVertical, {settings.vertical});
    effect.instance->setOutputPixelAspectRatio(settings.pixelAspect);
    return effect;
}

Image expectedMosaic(const Image& source, PixelDepth sourceDepth, const MosaicCase& settings,
                     Bounds window = kWindow)
{
    const Blocks blocks = blocksFor(window.width(), window.height(), settings.pixelAspect,
                                    settings.horizontal, settings.vertical);
    return mosaic(host::crop(source, window), sourceDepth, blocks);
}

using MosaicAtDepth = std::tuple<MosaicCase, PixelDepth>;

class PixelatePixels : public ::testing::TestWithParam<MosaicAtDepth> {};

TEST_P(PixelatePixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto& [settings, depth] = GetParam();
    EffectUnderTest effect = pixelateWith(settings);
    const Image source = randomImage({0, 0, 90, 60}, 23);
    const Image output = renderAt(effect, depth, kWindow, source);
    EXPECT_TRUE(imagesMatch(output, expectedMosaic(source, depth, settings)));
}

// With square pixels on the 61 x 37 window, a parameter p makes blocks of 61 / (N(p) + 1)
// pixels, across and down alike; the block sizes follow each case.
const MosaicCase kMosaics[] = {
    {"FractionalBlocks", 0.9, 0.93},          // 3.106 x 4.711
    {"RunsOfOneOrTwoPixels", 0.85, 0.97},     // 1.849 x 11.079
    {"OneBlockCoveringTheWindow", 1.0, 1.0},  // 61 x 61
    {"BlocksSmallerThanAPixel", 0.0, 0.0},    // 0.007 x 0.007: the source unchanged
    {"ColumnsOnly", 0.5, 0.95},               // 0.263 x 6.763
    {"NonSquarePixels", 0.95, 0.95, 2.0},     // 6.763 x 13.514
};

std::string mosaicName(const ::testing::TestParamInfo<MosaicAtDepth>& tested)
{
    return std::get<0>(tested.param).name + "_" + depthLabel(std::get<1>(tested.param));
}

INSTANTIATE_TEST_SUITE_P(Mosaics, PixelatePixels,
                         ::testing::Combine(::testing::ValuesIn(kMosaics),
                                            ::testing::ValuesIn(kAllDepths)),
                         mosaicName);

// A run ends where the exact multiple of the block size does, along rows and down columns. N(0.5)
// + 1 is 3711 / 16 exactly, so 3711 pixels along the longer side make blocks of exactly 16: pixel
// 16 starts the second run. At 72 pixels, 0.756 makes blocks of 1.0847458 in float, 59 of which
// measure 64.0000001 but round to 64 in float: pixel 64 still belongs to the run that holds 63.
TEST(PixelatePixels, RunsEndExactlyAtTheirBoundaries)
{
    const struct {
        MosaicCase settings;
        Bounds window;
    } lines[] = {{{"WholeRows", 0.5, 1.0}, {0, 0, 3711, 3}},
                 {{"WholeColumns", 1.0, 0.5}, {0, 0, 3, 3711}},
                 {{"RoundedRows", 0.756, 1.0}, {0, 0, 72, 3}},
                 {{"RoundedColumns", 1.0, 0.756}, {0, 0, 3, 72}}};
    for (const auto& [settings, window] : lines) {
        SCOPED_TRACE(settings.name);
        EffectUnderTest effect = pixelateWith(settings);
        const Image source = randomImage(window, 37);
        const Image output = renderAt(effect, PixelDepth::Float, window, source);
        const Image expected = expectedMosaic(source, PixelDepth::Float, settings, window);
        EXPECT_TRUE(imagesMatch(output, expected));
    }
}

// Values no parameter range allows, and pixel aspect ratios no host should give, still end:
// a block width that is NaN, zero or negative leaves the rows as they are, an infinite one
// makes each row one run.
class PixelateDegenerateBlocks : public ::testing::TestWithParam<MosaicCase> {};

TEST_P(PixelateDegenerateBlocks, GiveTheMosaicOfTheirLimit)
{
    const MosaicCase& settings = GetParam();
    EffectUnderTest effect = pixelateWith(settings);
    const Image source = randomImage({0, 0, 90, 60}, 29);
    const Image output = renderAt(effect, PixelDepth::Float, kWindow, source);
    EXPECT_TRUE(imagesMatch(output, expectedMosaic(source, PixelDepth::Float, settings)));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const MosaicCase kDegenerateBlocks[] = {
    {"NaNParameter", std::numeric_limits<double>::quiet_NaN(), 0.95},
    {"BlockCountInfinite", -kInfinity, 0.95},
    {"BlockCountNaN", kInfinity, 0.95},
    {"ZeroPixelAspectMakesWholeRows", 0.95, 0.95, 0.0},
    {"NegativePixelAspect", 0.95, 0.95, -1.0},
};

std::string degenerateName(const ::testing::TestParamInfo<MosaicCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, PixelateDegenerateBlocks,
                         ::testing::ValuesIn(kDegenerateBlocks), degenerateName);

// The rows pass through an intermediate image of the source's format, not the output's: float
// values beyond [0, 1] survive between the passes, so the columns average what the rows gave.
TEST(PixelatePixels, AveragesRowsAtTheSourcesDepthWhateverTheOutputs)
{
    const MosaicCase settings{"MixedDepths", 0.9, 0.93};
    EffectUnderTest effect = pixelateWith(settings);
    const Image source = randomImage({0, 0, 90, 60}, 31, -0.5f, 1.5f);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(source));
    effect.instance->clip("Source").setDepth(PixelDepth::Float);
    effect.instance->clip("Output").setDepth(PixelDepth::Half);
    host::RenderRequest request;
    request.window = kWindow;
    const host::RenderOutcome outcome = effect.instance->render(request);
    ASSERT_EQ(outcome.status, kOfxStatOK);
    EXPECT_TRUE(imagesMatch(outcome.output, expectedMosaic(source, PixelDepth::Float, settings)));
}

}  // namespace
}  // namespace vekt::testing::pixelate
