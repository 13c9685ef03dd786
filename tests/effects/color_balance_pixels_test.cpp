// Color Balance's kernel on the real OpenCL runtime against a double-precision CPU reference:
// offsets weighted by the tonal curves of the pixel's Rec. 709 luma, then, with luminosity
// preserved, one equal shift of the three channels that gives the pixel its luma back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Checks the colour balance effect against a CPU model and against properties that need no model.
// effectWith loads a Balance into a new effect; balanced applies the same settings to a pixel,
// using tonalWeight for the share of the offsets and luma for both the weight and the correction.
// The parameterised tests cover settings at several depths and the identity without offsets. The
// plain tests check that luma is kept and that each range weighs black, grey and white as its
// curve says.
enum TonalRange { kHighlights = 0, kMidtones = 1, kShadow = 2 };

struct Balance {
    std::array<float, 3> offsets{};
    // A plain int rather than the enum, so that tests can pass indices outside the three options.
    int range = kMidtones;
    bool preserveLuminosity = true;
};

// The index goes through unclamped, so an index such as 7 or -3 reaches the effect as it is.
EffectUnderTest effectWith(const Balance& balance)
{
    EffectUnderTest effect = createEffect("vekt.ColorBalance", kOfxImageEffectContextFilter);
    setParam(effect, "redOffset", {balance.offsets[0]});
    setParam(effect, "greenOffset", {balance.offsets[1]});
    setParam(effect, "blueOffset", {balance.offsets[2]});
    setParam(effect, "choice", {static_cast<double>(balance.range)});
    setParam(effect, "preserveLuminosity", {balance.preserveLuminosity ? 1.0 : 0.0});
    return effect;
}

// A template because balanced needs it both for float pixels and for its array of doubles; the
// same weights must serve both, or the luma difference would be wrong.
template <typename Channels>
double luma(const Channels& p)
{
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// How much of the offsets a pixel of luma t in [0, 1] receives; an index outside the three
// options counts as the nearest of them.
double tonalWeight(int range, double t)
{
    // The clamp sends 7 to 2, the shadows, and -3 to 0, the highlights.
    switch (std::clamp(range, 0, 2)) {
    case kHighlights: return t * t;
    // The factor 4 brings the peak to 1 at mid grey: 4 x 0.5 x 0.5. Black and white get 0.
    case kMidtones: return 4.0 * t * (1.0 - t);
    // After the clamp only the shadow index is left for this branch, and default also gives the
    // function a return on each path.
    default: return (1.0 - t) * (1.0 - t);
    }
}

Pixel balanced(const Pixel& in, const Balance& balance)
{
    // Float pixels can have a luma outside [0, 1], where the curves misbehave: a luma of 1.5 would
    // give the midtones a weight of 4 x 1.5 x -0.5 = -3 and turn the offsets round.
    const double weight = tonalWeight(balance.range, std::clamp(luma(in), 0.0, 1.0));
    std::array<double, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) out[c] = in[c] + weight * balance.offsets[c];
    // The luma weights add up to 1, so taking the same amount from all three channels lowers luma
    // by just that amount. A red offset of 0.25 at full weight raises luma by 0.05315, so red
    // gains 0.19685 while green and blue lose 0.05315.
    const double lumaChange = balance.preserveLuminosity ? luma(out) - luma(in) : 0.0;
    return {static_cast<float>(out[0] - lumaChange), static_cast<float>(out[1] - lumaChange),
            static_cast<float>(out[2] - lumaChange), in[3]};
}

using BalanceCase = DepthCase<Balance>;

class ColorBalances : public ::testing::TestWithParam<BalanceCase> {};

// The 51 x 35 window sits inside the 80 x 45 source, away from its edges, so reading from the
// wrong origin would not match.
TEST_P(ColorBalances, MatchTheReferenceOnAWindowOffTheOrigin)
{
    const BalanceCase& tested = GetParam();
    EffectUnderTest effect = effectWith(tested.setting);
    const auto reference = [&tested](const Pixel& p) { return balanced(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {14, 3, 14 + 51, 3 + 35},
                                   sourceFor(tested.depth, {0, 0, 80, 45}, 53), reference,
                                   toleranceFor(tested.depth)));
}

// The out-of-range indices differ in the luminosity switch too, so the nearest-option rule is
// tried with the correction on and off.
INSTANTIATE_TEST_SUITE_P(BalancesAndDepths, ColorBalances,
                         ::testing::ValuesIn(atEveryDepth<Balance>({
                             {"warmerHighlights", {{0.3f, -0.2f, 0.1f}, kHighlights, true}},
                             {"greenerMidtones", {{-0.5f, 0.25f, 0.5f}, kMidtones, true}},
                             {"bluerShadows", {{0.2f, 0.2f, -0.4f}, kShadow, true}},
                             {"highlightsLuminosityFree", {{0.3f, -0.2f, 0.1f}, kHighlights, false}},
                             {"shadowsLuminosityFree", {{-0.1f, 0.45f, 0.05f}, kShadow, false}},
                             {"indexAboveTheOptions", {{0.2f, -0.3f, 0.4f}, 7, true}},
                             {"indexBelowTheOptions", {{0.2f, -0.3f, 0.4f}, -3, false}},
                         })),
                         depthCaseName<Balance>);

class ColorBalanceDepth : public ::testing::TestWithParam<PixelDepth> {};

// Every stored value comes back unchanged, whatever the range and the luminosity switch.
TEST_P(ColorBalanceDepth, NoOffsetsIsExactlyTheIdentity)
{
    const PixelDepth depth = GetParam();
    const Image source = sourceFor(depth, {0, 0, 40, 24}, 57);
    // With zero offsets the weight has nothing to scale and the luma change is zero, so the result
    // must be exact with the switch on or off.
    for (const Balance& balance : {Balance{{}, kHighlights, true}, Balance{{}, kMidtones, false},
                                   Balance{{}, kShadow, true}}) {
        EffectUnderTest effect = effectWith(balance);
        const Image output = renderAt(effect, depth, source.bounds(), source);
        EXPECT_TRUE(imagesEqual(output, host::convert(source, depth))) << "range " << balance.range;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ColorBalanceDepth, ::testing::ValuesIn(kAllDepths), depthName);

// Measures luma on the rendered pixels themselves, without balanced, so it holds the effect to the
// property and not to the model's way of reaching it.
TEST(ColorBalancePixels, PreservedLuminosityKeepsEveryPixelsLuma)
{
    const Image source = randomImage({0, 0, 48, 32}, 59);
    for (const Balance& balance : {Balance{{0.5f, -0.5f, 0.5f}, kHighlights, true},
                                   Balance{{-0.4f, 0.1f, 0.5f}, kMidtones, true},
                                   Balance{{0.5f, 0.5f, -0.5f}, kShadow, true}}) {
        EffectUnderTest effect = effectWith(balance);
        const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
        bool coloured = false;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const Pixel before = pixelAt(source, x, y);
                const Pixel after = pixelAt(output, x, y);
                // A failed assertion ends the test at the first bad pixel, which avoids a report
                // for each of the 48 x 32.
                ASSERT_NEAR(luma(after), luma(before), 1e-4) << "pixel (" << x << ", " << y << ")";
                // Leaving the image untouched would also keep luma, so at least one pixel's red
                // must move by more than 0.01 for the test to count.
                coloured = coloured || std::fabs(after[0] - before[0]) > 0.01f;
            }
        }
        EXPECT_TRUE(coloured) << "range " << balance.range << " changed no colour";
    }
}

// Each range takes the full offset where it is purest and none at the far end of the scale.
TEST(ColorBalancePixels, EachRangeWeighsBlackGreyAndWhiteByItsCurve)
{
    struct RangeCase {
        int range;
        std::array<float, 3> redAdded;  // at black, mid grey and white
    };
    // With an offset of 0.25, mid grey has weight 0.5 x 0.5 = 0.25 in highlights and shadows,
    // which adds 0.0625, and weight 1 in the midtones, which adds the full 0.25.
    const RangeCase ranges[] = {
        {kHighlights, {0.0f, 0.0625f, 0.25f}},
        {kMidtones, {0.0f, 0.25f, 0.0f}},
        {kShadow, {0.25f, 0.0625f, 0.0f}},
    };
    Image source(PixelDepth::Float, {0, 0, 3, 1});
    const float greys[] = {0.0f, 0.5f, 1.0f};
    for (int x = 0; x < 3; ++x) setPixel(source, x, 0, {greys[x], greys[x], greys[x], 1.0f});
    for (const RangeCase& tested : ranges) {
        // Luminosity is not preserved here, because the correction would shift all three channels
        // and hide the bare weight. With it off only red changes.
        EffectUnderTest effect = effectWith({{0.25f, 0.0f, 0.0f}, tested.range, false});
        Image expected(PixelDepth::Float, source.bounds());
        for (int x = 0; x < 3; ++x) {
            setPixel(expected, x, 0, {greys[x] + tested.redAdded[static_cast<std::size_t>(x)], greys[x], greys[x], 1.0f});
        }
        EXPECT_TRUE(imagesMatch(renderAt(effect, PixelDepth::Float, source.bounds(), source), expected))
            << "range " << tested.range;
    }
}

}  // namespace
}  // namespace vekt::testing
