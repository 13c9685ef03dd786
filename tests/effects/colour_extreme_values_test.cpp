// The colour effects under parameter values no host should send but some will: not a number,
// infinities and choice indices far outside the options. Every render must still finish and
// write every pixel of the window, alpha untouched.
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

// An ordered comparison with NaN is false, so a clamp built from comparisons can let it through or
// send it to either limit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One run of the test: the effect to load and the scalar values to set on it. Parameters missing
// from settings are not touched after createEffect.
struct ExtremeCase {
    std::string name;
    std::string deliverable;
    std::vector<std::pair<std::string, double>> settings;
};

class ColourExtremeValues : public ::testing::TestWithParam<ExtremeCase> {};

// Renders a small float image with the case's settings and checks the result against itself with
// the source's alpha put in. Reaching the comparison already shows that the render came back.
TEST_P(ColourExtremeValues, RenderEveryPixelAndKeepAlpha)
{
    const ExtremeCase& tested = GetParam();
    EffectUnderTest effect = createEffect(tested.deliverable, kOfxImageEffectContextFilter);
    // Choice and boolean parameters go in as doubles as well, in a list of one value each.
    for (const auto& [name, value] : tested.settings) setParam(effect, name, {value});
    const Image source = randomImage({0, 0, 24, 12}, 61);
    const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
    // Colour is copied from the output because no particular colour is expected for such settings.
    // A pixel therefore fails through its alpha, when that differs from the source's at the same x
    // and y.
    const Image alphaOnly = mapPixels(output, [&source](const Pixel& p, int x, int y) {
        return Pixel{p[0], p[1], p[2], pixelAt(source, x, y)[3]};
    });
    EXPECT_TRUE(imagesEqual(output, alphaOnly));
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique
// within the suite.
std::string caseName(const ::testing::TestParamInfo<ExtremeCase>& tested)
{
    return tested.param.name;
}

// The two large choice values are the ends of a 32-bit int, which a double holds exactly. 1e30 is
// finite and fits a float but lies far beyond any int, and 7.0 is neither 0 nor 1 for a boolean.
INSTANTIATE_TEST_SUITE_P(
    Settings, ColourExtremeValues,
    ::testing::Values(
        ExtremeCase{"AscCdlNaNSlopeInfiniteOffsetAndPower", "vekt.ASC-CDL", {{"slope_R", kNaN}, {"offset_G", kInfinity}, {"power_B", -kInfinity}}},
        ExtremeCase{"AscCdlNaNPowerInfiniteSaturation", "vekt.ASC-CDL", {{"power_R", kNaN}, {"saturation", kInfinity}}},
        ExtremeCase{"BrightnessNaNContrastInfinite", "vekt.BrightnessAndContrast", {{"brightness", kNaN}, {"contrast", kInfinity}}},
        ExtremeCase{"CentreInfinite", "vekt.BrightnessAndContrast", {{"center", -kInfinity}}},
        ExtremeCase{"HslNaNHueInfiniteSaturation", "vekt.HslAdjust", {{"AddToHue", kNaN}, {"Saturation", kInfinity}}},
        ExtremeCase{"HslHugeHueNaNLuminance", "vekt.HslAdjust", {{"AddToHue", 1e30}, {"Luminance", kNaN}}},
        ExtremeCase{"HslInfiniteHue", "vekt.HslAdjust", {{"AddToHue", -kInfinity}}},
        ExtremeCase{"BalanceNaNOffsetLargestIndex", "vekt.ColorBalance", {{"redOffset", kNaN}, {"choice", 2147483647.0}}},
        ExtremeCase{"BalanceInfiniteOffsetSmallestIndex", "vekt.ColorBalance",
                    {{"greenOffset", kInfinity}, {"choice", -2147483648.0}, {"preserveLuminosity", 7.0}}}),
    caseName);

}  // namespace
}  // namespace vekt::testing
