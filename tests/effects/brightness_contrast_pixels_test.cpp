// Brightness and Contrast's kernel on the real OpenCL runtime against a CPU reference of its
// curve, out = centre + (1 + contrast) (in - centre) + brightness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Checks the brightness and contrast effect against a straight line through a chosen centre.
// effectWith loads a Controls into a new effect, while curve works out the same settings on the
// CPU. One suite compares the two over several settings and depths. The other needs no curve: it
// tests the two contrasts whose result is known beforehand, 0 for the identity and -1 for a flat
// colour.
struct Controls {
    float brightness = 0.0f;
    float contrast = 0.0f;
    float center = 0.5f;
};

EffectUnderTest effectWith(const Controls& controls)
{
    EffectUnderTest effect = createEffect("vekt.BrightnessAndContrast", kOfxImageEffectContextFilter);
    setParam(effect, "brightness", {controls.brightness});
    setParam(effect, "contrast", {controls.contrast});
    setParam(effect, "center", {controls.center});
    return effect;
}

// Nothing is clamped here: contrast 0.6 about 0.5 takes an input of 1 to 0.5 + 1.6 x 0.5 = 1.3.
// Alpha comes through with the copy.
Pixel curve(const Pixel& in, const Controls& controls)
{
    const double centre = controls.center;
    Pixel out = in;
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = static_cast<float>(centre + (1.0 + controls.contrast) * (in[c] - centre) +
                                    controls.brightness);
    }
    return out;
}

using CurveCase = DepthCase<Controls>;

class BrightnessContrastCurve : public ::testing::TestWithParam<CurveCase> {};

// The 53 x 31 window starts away from the source's corner, so an offset error in the kernel shows
// as wrong pixels.
TEST_P(BrightnessContrastCurve, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const CurveCase& tested = GetParam();
    EffectUnderTest effect = effectWith(tested.setting);
    const auto reference = [&tested](const Pixel& p) { return curve(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {11, 4, 11 + 53, 4 + 31},
                                   sourceFor(tested.depth, {0, 0, 80, 40}, 31), reference,
                                   toleranceFor(tested.depth)));
}

// "mostContrastHighCentre" takes 1 to 0.9 + 2 x 0.1 + 0.1 = 1.2, above the unit range.
// "lowestEnds" has a slope of 0 about centre 0, so each colour channel becomes -1 whatever the
// input.
INSTANTIATE_TEST_SUITE_P(ControlsAndDepths, BrightnessContrastCurve,
                         ::testing::ValuesIn(atEveryDepth<Controls>({
                             {"brighter", {0.25f, 0.0f, 0.5f}},
                             {"darker", {-0.4f, 0.0f, 0.5f}},
                             {"moreContrast", {0.0f, 0.6f, 0.5f}},
                             {"lessContrastLowCentre", {0.0f, -0.5f, 0.2f}},
                             {"mostContrastHighCentre", {0.1f, 1.0f, 0.9f}},
                             {"lowestEnds", {-1.0f, -1.0f, 0.0f}},
                         })),
                         depthCaseName<Controls>);

class BrightnessContrastDepth : public ::testing::TestWithParam<PixelDepth> {};

// Every stored value comes back unchanged, whatever the centre.
TEST_P(BrightnessContrastDepth, NoBrightnessAndNoContrastIsExactlyTheIdentity)
{
    const PixelDepth depth = GetParam();
    const Image source = sourceFor(depth, {0, 0, 40, 24}, 37);
    for (float center : {0.0f, 0.3f, 0.5f, 1.0f}) {
        EffectUnderTest effect = effectWith({0.0f, 0.0f, center});
        const Image output = renderAt(effect, depth, source.bounds(), source);
        // The comparison is with the source converted to the tested depth, so that loss from the
        // conversion is not blamed on the effect.
        EXPECT_TRUE(imagesEqual(output, host::convert(source, depth))) << "centre " << center;
    }
}

// Contrast -1 makes the factor 1 + contrast zero, which removes the input from the formula and
// leaves the centre.
TEST_P(BrightnessContrastDepth, LowestContrastCollapsesEveryChannelToTheCentre)
{
    const PixelDepth depth = GetParam();
    const Image source = sourceFor(depth, {0, 0, 40, 24}, 37);
    for (float center : {0.0f, 0.3f, 0.75f}) {
        EffectUnderTest effect = effectWith({0.0f, -1.0f, center});
        const Image output = renderAt(effect, depth, source.bounds(), source);
        const Image flat = mapPixels(storedAt(source, depth), [center](const Pixel& p, int, int) {
            // Alpha is taken from the stored source because contrast must not flatten it.
            return Pixel{center, center, center, p[3]};
        });
        EXPECT_TRUE(imagesMatch(output, flat)) << "centre " << center;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BrightnessContrastDepth, ::testing::ValuesIn(kAllDepths), depthName);

}  // namespace
}  // namespace vekt::testing
