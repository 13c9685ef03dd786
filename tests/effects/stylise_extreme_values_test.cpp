// Black and White and Sepia under parameter values no host should send but some will: not a
// number and infinities. Every render must still finish and write every pixel of the window,
// alpha untouched, at a normalised depth and at float. (Threshold and Mirror give exact results
// for such values, tested with their pixels.)
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "images.h"
#include "openfx/image_effect.h"
#include "rendering.h"

namespace vekt::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ExtremeCase {
    std::string name;
    std::string deliverable;
    std::vector<std::pair<std::string, std::vector<double>>> settings;
};

class StyliseExtremeValues : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(StyliseExtremeValues, RenderEveryPixelAndKeepAlpha)
{
    const ExtremeCase& tested = GetParam();
    EffectUnderTest effect = createEffect(tested.deliverable, kOfxImageEffectContextFilter);
    for (const auto& [name, value] : tested.settings) setParam(effect, name, value);
    const Image source = randomImage({0, 0, 20, 14}, 67, 0.1f, 1.0f);
    for (PixelDepth depth : {PixelDepth::Byte, PixelDepth::Float}) {
        const Image output = renderAt(effect, depth, source.bounds(), source);
        const Image stored = storedAt(source, depth);
        const auto alphaOf = [](const Image& image) {
            return mapPixels(image, [](const Pixel& p, int, int) { return Pixel{0.0f, 0.0f, 0.0f, p[3]}; });
        };
        EXPECT_TRUE(imagesEqual(alphaOf(output), alphaOf(stored))) << depthLabel(depth);
    }
}

std::string caseName(const ::testing::TestParamInfo<ExtremeCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StyliseExtremeValues,
    ::testing::Values(
        ExtremeCase{"BlackAndWhiteNaNBlend", "vekt.BlackAndWhite", {{"BlendAmount", {kNaN}}}},
        ExtremeCase{"BlackAndWhiteInfiniteBlend", "vekt.BlackAndWhite", {{"BlendAmount", {kInfinity}}}},
        ExtremeCase{"SepiaNaNStrength", "vekt.Sepia", {{"dBlendStrength", {kNaN}}}},
        ExtremeCase{"SepiaInfiniteStrengthNaNFalloff", "vekt.Sepia", {{"dBlendStrength", {kInfinity}}, {"dFalloff", {kNaN}}}},
        ExtremeCase{"SepiaNaNAndInfiniteTint", "vekt.Sepia", {{"rgbadSepiaTint", {kNaN, kInfinity, -kInfinity}}}}),
    caseName);

}  // namespace
}  // namespace vekt::testing
