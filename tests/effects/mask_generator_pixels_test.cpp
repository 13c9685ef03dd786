// Mask Generator's kernel on the real OpenCL runtime against a CPU reference: the chosen value
// of each pixel, placed in the input range, carried onto the output range, in every channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Both sides of each comparison start from one Mask: effectWith hands it to "vekt.MaskGenerator"
// as parameters, while masked runs it through valueOf and positionIn to get the expected pixel.
// The parameterised suite pairs named masks with depths; the two plain tests after it work in
// float, on the step of an empty input range and on a window of one pixel. The channel numbers are
// sent as the "colorMask" index and also give the component to read, so changing them alters both
// sides.
enum Channel { kLuminance = 0, kRed = 1, kGreen = 2, kBlue = 3, kAlpha = 4 };

// The defaults describe a plain luminance mask over 0 to 1, so a case spells out just what
// differs. The channel is an int rather than a Channel so that cases can hold indices outside the
// options. Designated initialisers must keep the order of these fields.
struct Mask {
    int channel = kLuminance;
    bool invert = false;
    double lowIn = 0.0;
    double highIn = 1.0;
    double lowOut = 0.0;
    double highOut = 1.0;
};

// Sets all six parameters, so the plug-in's own defaults play no part in the result.
EffectUnderTest effectWith(const Mask& mask)
{
    EffectUnderTest effect = createEffect("vekt.MaskGenerator", kOfxImageEffectContextFilter);
    setParam(effect, "colorMask", {static_cast<double>(mask.channel)});
    setParam(effect, "invert", {mask.invert ? 1.0 : 0.0});
    setParam(effect, "lowIn", {mask.lowIn});
    setParam(effect, "highIn", {mask.highIn});
    setParam(effect, "lowOut", {mask.lowOut});
    setParam(effect, "highOut", {mask.highOut});
    return effect;
}

// The value a mask is made of; an index outside the options takes the luminance.
double valueOf(const Pixel& p, int channel)
{
    // The range check comes before the subtraction, so the smallest int never reaches it and can't
    // overflow. kRed reads p[0] and kAlpha p[3].
    if (channel >= kRed && channel <= kAlpha) return p[static_cast<std::size_t>(channel - kRed)];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// Where the value stands between lowIn (0) and highIn (1); an empty range is a step whose level
// counts as high.
double positionIn(double value, const Mask& mask)
{
    // Narrowed to float before the comparison: two doubles that round to the same float count as
    // an empty range.
    const float lowIn = static_cast<float>(mask.lowIn);
    const float highIn = static_cast<float>(mask.highIn);
    // Also keeps the division below from a zero divisor.
    if (lowIn == highIn) return value >= lowIn ? 1.0 : 0.0;
    // A reversed range works too, falling as the value rises: with 0.8 to 0.2, a value of 0.65
    // gives -0.15 / -0.6 = 0.25.
    return std::clamp((value - lowIn) / (highIn - lowIn), 0.0, 1.0);
}

Pixel masked(const Pixel& p, const Mask& mask)
{
    const double t = positionIn(valueOf(p, mask.channel), mask);
    // Inverting flips the position, not the result, so the output stays between lowOut and
    // highOut: at t = 0.25 with outputs 0.2 and 0.6, inverted, it is 0.2 + 0.75 * 0.4 = 0.5.
    const double value = mask.lowOut + (mask.invert ? 1.0 - t : t) * (mask.highOut - mask.lowOut);
    const auto level = static_cast<float>(value);
    return {level, level, level, level};
}

using MaskCase = DepthCase<Mask>;

class MaskGeneratorPixels : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskGeneratorPixels, MatchTheReferenceOnAWindowOffTheOrigin)
{
    const MaskCase& tested = GetParam();
    EffectUnderTest effect = effectWith(tested.setting);
    const auto reference = [&tested](const Pixel& p) { return masked(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {7, 4, 7 + 45, 4 + 29},
                                   sourceFor(tested.depth, {0, 0, 60, 40}, 83), reference,
                                   toleranceFor(tested.depth)));
}

// The four index cases are expected to fall back to luminance. Even the largest and smallest int
// survive the trip through a double parameter unchanged.
INSTANTIATE_TEST_SUITE_P(
    MasksAndDepths, MaskGeneratorPixels,
    ::testing::ValuesIn(atEveryDepth<Mask>({
        {"luminanceDefaults", {}},
        {"red", {.channel = kRed, .lowIn = 0.2, .highIn = 0.8}},
        {"green", {.channel = kGreen, .lowIn = 0.1, .highIn = 0.6, .lowOut = 0.3}},
        {"blue", {.channel = kBlue, .lowOut = 0.25, .highOut = 0.75}},
        {"alpha", {.channel = kAlpha, .lowIn = 0.3, .highIn = 0.9}},
        {"indexAboveTheOptions", {.channel = 5, .lowIn = 0.2, .highIn = 0.7}},
        {"indexBelowTheOptions", {.channel = -1, .lowIn = 0.2, .highIn = 0.7}},
        {"largestIndex", {.channel = std::numeric_limits<int>::max(), .highOut = 0.5}},
        {"smallestIndex", {.channel = std::numeric_limits<int>::min(), .lowOut = 0.5}},
        {"inverted", {.channel = kRed, .invert = true, .lowIn = 0.2, .highIn = 0.8}},
        {"invertedWithinTheOutputRange", {.invert = true, .lowOut = 0.2, .highOut = 0.6}},
        {"inputRangeReversed", {.channel = kGreen, .lowIn = 0.8, .highIn = 0.2}},
        {"outputRangeReversed", {.channel = kBlue, .lowOut = 0.9, .highOut = 0.1}},
        {"emptyInputRangeIsAStep",
         {.channel = kRed, .lowIn = 0.4, .highIn = 0.4, .lowOut = 0.1, .highOut = 0.7}},
        {"emptyInputRangeInverted", {.channel = kRed, .invert = true, .lowIn = 0.6, .highIn = 0.6}},
    })),
    depthCaseName<Mask>);

// Values exactly at, just below and just above an empty input range's level.
TEST(MaskGeneratorStep, TheLevelItselfGivesTheHighOutput)
{
    Image source(PixelDepth::Float, {0, 0, 3, 1});
    // 0.375 is 3/8, exact in binary, so it is the same number as a float pixel and as a double
    // parameter. The outputs 0.25 and 0.5 are exact as well, which lets the test ask for equality.
    const float level = 0.375f;
    const float values[] = {std::nextafter(level, 0.0f), level, std::nextafter(level, 1.0f)};
    for (int x = 0; x < 3; ++x) setPixel(source, x, 0, {values[x], 0.0f, 0.0f, 1.0f});
    for (const bool invert : {false, true}) {
        EffectUnderTest effect = effectWith({.channel = kRed,
                                             .invert = invert,
                                             .lowIn = level,
                                             .highIn = level,
                                             .lowOut = 0.25,
                                             .highOut = 0.5});
        // Below the level t is 0, which inverted becomes 1 and gives 0.25 + 1 * 0.25 = 0.5; at the
        // level and above, the two outputs swap likewise.
        const float below = invert ? 0.5f : 0.25f;
        const float atOrAbove = invert ? 0.25f : 0.5f;
        Image expected(PixelDepth::Float, source.bounds());
        setPixel(expected, 0, 0, {below, below, below, below});
        setPixel(expected, 1, 0, {atOrAbove, atOrAbove, atOrAbove, atOrAbove});
        setPixel(expected, 2, 0, {atOrAbove, atOrAbove, atOrAbove, atOrAbove});
        const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
        EXPECT_TRUE(imagesEqual(output, expected)) << (invert ? "inverted" : "not inverted");
    }
}

TEST(MaskGeneratorPixels, OnePixelWindow)
{
    const Image source = randomImage({0, 0, 8, 8}, 89);
    const Mask mask{.channel = kAlpha, .lowIn = 0.1, .highIn = 0.9};
    EffectUnderTest effect = effectWith(mask);
    // The upper bounds are exclusive, so this window holds the single pixel (5, 2).
    const Bounds window{5, 2, 6, 3};
    const Image output = renderAt(effect, PixelDepth::Float, window, source);
    const auto reference = [&mask](const Pixel& p, int, int) { return masked(p, mask); };
    EXPECT_TRUE(imagesMatch(output, mapPixels(host::crop(source, window), reference)));
}

}  // namespace
}  // namespace vekt::testing
