// The block sizes Pixelate binds for its two passes, bit for bit those of the block-count curve
// in double precision narrowed to float, at the worked examples of its definition.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tests/effects/pixelate_expectations.h"
#include "tests/effects/pixelate_rendering.h"
#include "tests/support/rendering.h"

namespace vekt::testing::pixelate {
namespace {

// Renders a window through a traced effect, then reads the block width and height back from the
// last argument of its two kernels, the horizontal pass being the kernel created first. The
// expected sizes come from blocksFor, which the rounded figures of the table check in turn, and
// the last test pins the curve beneath it. A further test keys both parameters over time and
// renders at the later key.
struct BlockCase {
    std::string name;
    Bounds window;
    double pixelAspect;
    double horizontal;
    double vertical;
    // The sizes as the worked examples round them.
    double roughWidth;
    double roughHeight;
};

void PrintTo(const BlockCase& tested, std::ostream* out)
{
    *out << tested.name;
}

// Comparing bits is stricter than comparing floats within a few units: neighbouring values differ,
// and so do 0.0 and -0.0.
std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

class PixelateBlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PixelateBlockSizes, AreTheCurvesValuesNarrowedToFloat)
{
    const BlockCase& tested = GetParam();
    EffectUnderTest effect = tracedEffect();
    setParam(effect, kHorizontal, {tested.horizontal});
    setParam(effect, kVertical, {tested.vertical});
    effect.instance->setOutputPixelAspectRatio(tested.pixelAspect);
    effect.instance->setDepth(PixelDepth::Byte);
    // The first render creates the kernels, so the recording has to be open before it.
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, tested.window), kOfxStatOK);

    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    const auto horizontal = kernelArgs(kernels[0]);
    const auto vertical = kernelArgs(kernels[1]);
    ASSERT_EQ(horizontal.size(), 5u);
    ASSERT_EQ(vertical.size(), 5u);
    // The block size is the fifth argument. valueAs returns an optional, which is checked before
    // it is dereferenced below.
    const std::optional<float> width = horizontal[4].valueAs<float>();
    const std::optional<float> height = vertical[4].valueAs<float>();
    ASSERT_TRUE(width && height) << "block sizes are bound as 4-byte floats";

    const Blocks expected = blocksFor(tested.window.width(), tested.window.height(),
                                      tested.pixelAspect, tested.horizontal, tested.vertical);
    EXPECT_EQ(bitsOf(*width), bitsOf(expected.width)) << *width << " for " << expected.width;
    EXPECT_EQ(bitsOf(*height), bitsOf(expected.height)) << *height << " for " << expected.height;
    // The rounded sizes catch a mistake that the plug-in and blocksFor might share. The margin is
    // relative: about 0.014 at 27.862.
    EXPECT_NEAR(*width, tested.roughWidth, 5e-4 * tested.roughWidth);
    EXPECT_NEAR(*height, tested.roughHeight, 5e-4 * tested.roughHeight);
}

// For NonSquarePixels the displayed aspect is 720 * 0.9 / 480 = 1.35 and the curve gives 67.91 + 1
// = 68.91 blocks, so they are 720 / 68.91 = 10.448 wide and 480 / (68.91 / 1.35) = 9.404 high.
// Portrait has an aspect below 1 and takes the other branch of blocksFor.
const BlockCase kBlockCases[] = {
    {"Landscape", {0, 0, 1920, 1080}, 1.0, 0.75, 0.75, 27.862, 27.862},
    {"Portrait", {0, 0, 1080, 1920}, 1.0, 0.75, 0.75, 27.862, 27.862},
    {"CoarsestIsOneBlockAcrossTheLongerSide", {0, 0, 1920, 1080}, 1.0, 1.0, 1.0, 1920.0, 1920.0},
    {"FinestIsSmallerThanAPixel", {0, 0, 1920, 1080}, 1.0, 0.0, 0.0, 0.215, 0.215},
    {"NonSquarePixels", {0, 0, 720, 480}, 0.9, 0.75, 0.75, 10.448, 9.404},
    // 1920 / (902.76 + 1) and 1080 / ((900.52 + 1) / (1920 / 1080)).
    {"JustBelowTheBranchAndOnIt", {0, 0, 1920, 1080}, 1.0, 0.0999, 0.1, 2.1245, 2.1297},
    {"WindowOffTheOrigin", {10, 20, 110, 70}, 2.0, 0.3, 0.6, 0.20790, 1.32031},
};

std::string blockCaseName(const ::testing::TestParamInfo<BlockCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PixelateBlockSizes, ::testing::ValuesIn(kBlockCases),
                         blockCaseName);

TEST(PixelateBlockSizes, FollowTheParametersAtTheRenderTime)
{
    EffectUnderTest effect = tracedEffect();
    effect.instance->param(kHorizontal).setValueAtTime(0.0, {0.2});
    effect.instance->param(kHorizontal).setValueAtTime(4.0, {0.9});
    effect.instance->param(kVertical).setValueAtTime(0.0, {0.3});
    effect.instance->param(kVertical).setValueAtTime(4.0, {0.6});
    const Recording recording;
    host::RenderRequest request;
    // Sizes taken at time 0 would follow 0.2 and 0.3 instead of 0.9 and 0.6.
    request.time = 4.0;
    request.window = {0, 0, 64, 48};
    ASSERT_EQ(effect.instance->render(request).status, kOfxStatOK);

    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    const Blocks expected = blocksFor(64, 48, 1.0, 0.9, 0.6);
    EXPECT_EQ(kernelArgs(kernels[0]).back().valueAs<float>(), expected.width);
    EXPECT_EQ(kernelArgs(kernels[1]).back().valueAs<float>(), expected.height);
}

// The curve the expected sizes come from, at the values its definition gives.
TEST(PixelateBlockCount, FollowsTheGivenCurve)
{
    EXPECT_DOUBLE_EQ(blockCount(0.0), 8930.0);
    EXPECT_NEAR(blockCount(0.0999), 902.76, 0.005);
    // The exponential branch ends below 0.1, so 0.1 itself takes the polynomial and gives
    // 900.5175. The exponential would give 900.5525 there, which a margin of 0.005 tells apart.
    EXPECT_NEAR(blockCount(0.1), 900.52, 0.005);
    EXPECT_NEAR(blockCount(0.5), 230.94, 0.005);
    EXPECT_NEAR(blockCount(0.75), 67.91, 0.005);
    EXPECT_NEAR(blockCount(1.0), 0.0, 1e-9);
}

}  // namespace
}  // namespace vekt::testing::pixelate
