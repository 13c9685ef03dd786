// The filters under parameter values no host should send but some will: not a number,
// infinities and choice indices far outside the options. Every render must still finish and
// write every pixel of the window with its alpha untouched, at a normalised depth and at float.
// (Threshold and Mirror give exact results for such values, tested with their pixels.)
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Renders each filter once per depth with NaN, infinite or huge parameter values and checks the
// alpha of the result. Each ExtremeCase names an effect and the parameters to spoil, and the
// others keep their defaults. One effect instance serves both depths, so the float render also
// runs after a byte render with the same values. The colours are left out of the check, since such
// parameters give them no fixed result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ExtremeCase {
    std::string name;
    std::string deliverable;
    // Each parameter takes a list of values: one for a scalar or a choice, three for a colour such
    // as the sepia tint.
    std::vector<std::pair<std::string, std::vector<double>>> settings;
};

class FilterExtremeValues : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(FilterExtremeValues, RenderEveryPixelAndKeepAlpha)
{
    const ExtremeCase& tested = GetParam();
    EffectUnderTest effect = createEffect(tested.deliverable, kOfxImageEffectContextFilter);
    for (const auto& [name, value] : tested.settings) setParam(effect, name, value);
    // The values start at 0.1, so the source's alpha is nowhere zero, and a pixel left at zero
    // would show up as a difference.
    const Image source = randomImage({0, 0, 20, 14}, 67, 0.1f, 1.0f);
    // Sets the colours to zero in both images, so that a NaN or an infinity in them can't decide
    // the comparison.
    const auto alphaOf = [](const Image& image) {
        return mapPixels(image, [](const Pixel& p, int, int) { return Pixel{0.0f, 0.0f, 0.0f, p[3]}; });
    };
    for (PixelDepth depth : {PixelDepth::Byte, PixelDepth::Float}) {
        const Image output = renderAt(effect, depth, source.bounds(), source);
        // The expected alpha comes from the source as stored at the depth, because a byte image
        // has already rounded it before the filter reads it.
        EXPECT_TRUE(imagesEqual(alphaOf(output), alphaOf(storedAt(source, depth)))) << depthLabel(depth);
    }
}

std::string caseName(const ::testing::TestParamInfo<ExtremeCase>& tested)
{
    return tested.param.name;
}

// The two choice indices are the ends of the 32-bit int range, 2147483647 and -2147483648. A
// double holds both exactly, so neither is rounded on its way to the parameter.
INSTANTIATE_TEST_SUITE_P(
    Settings, FilterExtremeValues,
    ::testing::Values(
        ExtremeCase{"AscCdlNaNSlopeInfiniteOffsetAndPower", "vekt.ASC-CDL",
                    {{"slope_R", {kNaN}}, {"offset_G", {kInfinity}}, {"power_B", {-kInfinity}}}},
        ExtremeCase{"AscCdlNaNPowerInfiniteSaturation", "vekt.ASC-CDL",
                    {{"power_R", {kNaN}}, {"saturation", {kInfinity}}}},
        ExtremeCase{"BrightnessNaNContrastInfinite", "vekt.BrightnessAndContrast",
                    {{"brightness", {kNaN}}, {"contrast", {kInfinity}}}},
        ExtremeCase{"CentreInfinite", "vekt.BrightnessAndContrast", {{"center", {-kInfinity}}}},
        ExtremeCase{"HslNaNHueInfiniteSaturation", "vekt.HslAdjust",
                    {{"AddToHue", {kNaN}}, {"Saturation", {kInfinity}}}},
        ExtremeCase{"HslHugeHueNaNLuminance", "vekt.HslAdjust", {{"AddToHue", {1e30}}, {"Luminance", {kNaN}}}},
        ExtremeCase{"HslInfiniteHue", "vekt.HslAdjust", {{"AddToHue", {-kInfinity}}}},
        ExtremeCase{"BalanceNaNOffsetLargestIndex", "vekt.ColorBalance",
                    {{"redOffset", {kNaN}}, {"choice", {2147483647.0}}}},
        ExtremeCase{"BalanceInfiniteOffsetSmallestIndex", "vekt.ColorBalance",
                    {{"greenOffset", {kInfinity}}, {"choice", {-2147483648.0}}, {"preserveLuminosity", {7.0}}}},
        ExtremeCase{"BlackAndWhiteNaNBlend", "vekt.BlackAndWhite", {{"BlendAmount", {kNaN}}}},
        ExtremeCase{"BlackAndWhiteInfiniteBlend", "vekt.BlackAndWhite", {{"BlendAmount", {kInfinity}}}},
        ExtremeCase{"SepiaNaNStrength", "vekt.Sepia", {{"dBlendStrength", {kNaN}}}},
        ExtremeCase{"SepiaInfiniteStrengthNaNFalloff", "vekt.Sepia",
                    {{"dBlendStrength", {kInfinity}}, {"dFalloff", {kNaN}}}},
        ExtremeCase{"SepiaNaNAndInfiniteTint", "vekt.Sepia", {{"rgbadSepiaTint", {kNaN, kInfinity, -kInfinity}}}}),
    caseName);

}  // namespace
}  // namespace vekt::testing
