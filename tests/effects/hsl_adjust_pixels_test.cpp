// HSL Adjust's kernel on the real OpenCL runtime against a double-precision CPU reference of the
// hexcone HSL model, with its six hue sectors picked one by one.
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

// Renders HSL adjustments and compares them with a reference worked out per pixel in double
// precision. An Adjustment goes two ways: effectWith sets it on the effect, and adjusted applies
// it to the source pixel through toHsl, turnedHue and toRgb. The parameterised tests cover depths,
// window widths, unchanged sources and greys, while the last two tests check single float pixels
// against results written out by hand, which do not depend on the reference.
struct Adjustment {
    float hue = 0.0f;  // in turns
    float saturation = 1.0f;
    float luminance = 1.0f;
};

EffectUnderTest effectWith(const Adjustment& adjustment)
{
    EffectUnderTest effect = createEffect("vekt.HslAdjust", kOfxImageEffectContextFilter);
    setParam(effect, "AddToHue", {adjustment.hue});
    setParam(effect, "Saturation", {adjustment.saturation});
    setParam(effect, "Luminance", {adjustment.luminance});
    return effect;
}

struct Hsl {
    double hueDegrees, saturation, lightness;
};

// Expects channels in [0, 1] if the saturation is to be meaningful; the hue holds for any finite
// values. For (0.2, 0.2, 0.9) the chroma is 0.7, the lightness 0.55, the saturation 0.7 / 0.9 =
// 0.778 and the hue 240 degrees.
Hsl toHsl(double r, double g, double b)
{
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double chroma = high - low;
    const double lightness = (high + low) / 2.0;
    // A grey has no hue, and its zero chroma would be a divisor below. Returning here also keeps
    // black and white away from the saturation formula, where their denominators are zero.
    if (chroma == 0.0) return {0.0, 0.0, lightness};
    const double saturation =
        lightness <= 0.5 ? chroma / (high + low) : chroma / (2.0 - high - low);
    double sector = 0.0;
    if (high == r) {
        // Adding 6 before the fmod keeps the sector from going negative when blue exceeds green:
        // (1, 0, 0.5) gives -0.5 + 6 = 5.5, or 330 degrees. Where red ties with another channel
        // this branch wins, and yellow still comes out right: 1 + 6 = 7 wraps to 1, or 60 degrees.
        sector = std::fmod((g - b) / chroma + 6.0, 6.0);
    } else if (high == g) {
        sector = (b - r) / chroma + 2.0;
    } else {
        sector = (r - g) / chroma + 4.0;
    }
    return {60.0 * sector, saturation, lightness};
}

// The hexcone's colour of a hue with the given chroma, lifted by m.
std::array<double, 3> fromHexcone(double hueDegrees, double chroma, double m)
{
    const double sector = hueDegrees / 60.0;
    // The middle channel rises and falls in a triangle across each pair of sectors. At sector 1.5
    // it is half the chroma, at sector 1 all of it and at sector 2 none.
    const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    std::array<double, 3> rgb{};
    switch (static_cast<int>(sector)) {
    case 0: rgb = {chroma, second, 0.0}; break;
    case 1: rgb = {second, chroma, 0.0}; break;
    case 2: rgb = {0.0, chroma, second}; break;
    case 3: rgb = {0.0, second, chroma}; break;
    case 4: rgb = {second, 0.0, chroma}; break;
    // Takes sector 5 and also a hue of exactly 360 degrees, where the middle channel is zero and
    // the result is the same red as at hue 0.
    default: rgb = {chroma, 0.0, second}; break;
    }
    for (double& channel : rgb) channel += m;
    return rgb;
}

// Undoes toHsl. A lightness of 0.55 and a saturation of 0.778 give back a chroma of 0.9 * 0.778 =
// 0.7 and a lift of 0.55 - 0.35 = 0.2, the lowest channel of (0.2, 0.2, 0.9).
std::array<double, 3> toRgb(const Hsl& hsl)
{
    const double chroma = (1.0 - std::fabs(2.0 * hsl.lightness - 1.0)) * hsl.saturation;
    return fromHexcone(hsl.hueDegrees, chroma, hsl.lightness - chroma / 2.0);
}

// Subtracting the floor wraps the sum into a single turn, for negative sums too. 240 degrees and
// half a turn make 1.167 turns, which leaves 0.167, or 60 degrees.
double turnedHue(double hueDegrees, double turn)
{
    const double turns = hueDegrees / 360.0 + turn;
    return 360.0 * (turns - std::floor(turns));
}

// No turn at all is the source; a turn of the hue alone keeps each pixel's max and min, at any
// value; scaling saturation or lightness works on colours clamped to [0, 1] and clamps the
// scaled saturation and lightness.
Pixel adjusted(const Pixel& in, const Adjustment& adjustment)
{
    const bool hueOnly = adjustment.saturation == 1.0f && adjustment.luminance == 1.0f;
    // Any whole number of turns counts as no change, so the input is returned without a round trip
    // that could alter its last bits.
    if (hueOnly && adjustment.hue == std::floor(adjustment.hue)) return in;
    // Alpha comes straight from the input on each path that computes new colours.
    const auto narrow = [&in](const std::array<double, 3>& rgb) {
        return Pixel{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                     static_cast<float>(rgb[2]), in[3]};
    };
    // Works from the max and min directly, since saturation and lightness lose their meaning
    // outside [0, 1]. For (-0.5, -0.5, 10) and a third of a turn, the chroma is 10.5 and the hue
    // goes from 240 to 0 degrees, which gives (10, -0.5, -0.5).
    if (hueOnly) {
        const double high = std::max({in[0], in[1], in[2]});
        const double low = std::min({in[0], in[1], in[2]});
        const Hsl hsl = toHsl(in[0], in[1], in[2]);
        return narrow(fromHexcone(turnedHue(hsl.hueDegrees, adjustment.hue), high - low, low));
    }
    // Clamping comes before the conversion, so a grey of 1.5 counts as 1. With a luminance of 0.5
    // it then ends at 0.5 and not at 0.75.
    const auto unit = [](float value) { return std::clamp(double{value}, 0.0, 1.0); };
    const Hsl hsl = toHsl(unit(in[0]), unit(in[1]), unit(in[2]));
    const Hsl result{turnedHue(hsl.hueDegrees, adjustment.hue),
                     std::clamp(hsl.saturation * adjustment.saturation, 0.0, 1.0),
                     std::clamp(hsl.lightness * adjustment.luminance, 0.0, 1.0)};
    return narrow(toRgb(result));
}

// At float the round trip through HSL is held to 1e-5; the other depths to their own rounding.
Tolerance hslTolerance(PixelDepth depth)
{
    return depth == PixelDepth::Float ? Tolerance{1e-5f} : toleranceFor(depth);
}

using AdjustmentCase = DepthCase<Adjustment>;

class HslAdjustments : public ::testing::TestWithParam<AdjustmentCase> {};

// The window starts at (6, 12) inside a larger source, so a kernel that mixed up window and image
// coordinates would read the wrong pixels.
TEST_P(HslAdjustments, MatchTheReferenceOnAWindowOffTheOrigin)
{
    const AdjustmentCase& tested = GetParam();
    EffectUnderTest effect = effectWith(tested.setting);
    const auto reference = [&tested](const Pixel& p) { return adjusted(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {6, 12, 6 + 57, 12 + 33},
                                   sourceFor(tested.depth, {0, 0, 70, 50}, 41), reference,
                                   hslTolerance(tested.depth)));
}

// The full turn takes the reference's exact path and the quarter turn its hue-only path. The other
// cases scale saturation or luminance and so go through the clamped one, with the upper ends
// pushing both against their limits.
INSTANTIATE_TEST_SUITE_P(AdjustmentsAndDepths, HslAdjustments,
                         ::testing::ValuesIn(atEveryDepth<Adjustment>({
                             {"quarterTurn", {0.25f, 1.0f, 1.0f}},
                             {"fullTurn", {1.0f, 1.0f, 1.0f}},
                             {"halfTurnMoreSaturatedDarker", {0.5f, 1.5f, 0.8f}},
                             {"lessSaturatedLighter", {0.9f, 0.3f, 1.2f}},
                             {"upperEnds", {0.1f, 2.0f, 2.0f}},
                             {"noSaturation", {0.6f, 0.0f, 1.0f}},
                             {"noLuminance", {0.3f, 1.0f, 0.0f}},
                         })),
                         depthCaseName<Adjustment>);

class HslAdjustWindows : public ::testing::TestWithParam<WindowWidthCase> {};

TEST_P(HslAdjustWindows, AdjustEveryPixelOfWindowsOfAnyWidth)
{
    const WindowWidthCase& tested = GetParam();
    // None of the three values is neutral, so each window exercises the whole conversion.
    const Adjustment adjustment{0.4f, 1.5f, 0.8f};
    EffectUnderTest effect = effectWith(adjustment);
    const auto reference = [&adjustment](const Pixel& p) { return adjusted(p, adjustment); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, tested.setting,
                                   sourceFor(tested.depth, {0, 0, 40, 20}, 47), reference,
                                   hslTolerance(tested.depth)));
}

INSTANTIATE_TEST_SUITE_P(WindowsAndDepths, HslAdjustWindows,
                         ::testing::ValuesIn(windowsOfAnyWidth()),
                         depthCaseName<Bounds>);

class HslAdjustDepth : public ::testing::TestWithParam<PixelDepth> {};

// Exactly, bit for bit, also for float values outside [0, 1].
TEST_P(HslAdjustDepth, DefaultsAndAWholeTurnGiveBackTheSource)
{
    const PixelDepth depth = GetParam();
    const Image source = sourceFor(depth, {0, 0, 48, 32}, 43);
    // Two separate ways to change nothing: the default hue of 0 and a whole turn.
    for (const Adjustment& unturned : {Adjustment{}, Adjustment{1.0f, 1.0f, 1.0f}}) {
        EffectUnderTest effect = effectWith(unturned);
        const Image output = renderAt(effect, depth, source.bounds(), source);
        EXPECT_TRUE(imagesEqual(output, host::convert(source, depth))) << "hue " << unturned.hue;
    }
}

TEST_P(HslAdjustDepth, GreysStayGreyUnderAnyHueShift)
{
    const PixelDepth depth = GetParam();
    Image greys(PixelDepth::Float, {0, 0, 64, 2});
    // Dividing by 63 makes the 64 columns run from black to white with both ends included. The
    // rows differ in alpha, 0 and 0.5, to show that it passes through unchanged.
    for (int x = 0; x < 64; ++x) {
        const float value = static_cast<float>(x) / 63.0f;
        for (int y = 0; y < 2; ++y) {
            setPixel(greys, x, y, {value, value, value, 0.5f * static_cast<float>(y)});
        }
    }
    const float luminance = 1.3f;
    // Starts from the greys as stored at the depth, so their rounding is already in the expected
    // values. Scaling stops at 1: column 40 goes from 0.635 to 0.825, while column 63 would reach
    // 1.3 and is held at 1.
    const Image lighter = mapPixels(storedAt(greys, depth), [luminance](const Pixel& p, int, int) {
        const float value = std::min(p[0] * luminance, 1.0f);
        return Pixel{value, value, value, p[3]};
    });
    for (float hue : {0.13f, 0.5f, 0.77f, 1.0f}) {
        // A saturation of 2 has no effect here either, as a grey's saturation is 0 and doubling
        // leaves it there.
        EffectUnderTest effect = effectWith({hue, 2.0f, luminance});
        const Image output = renderAt(effect, depth, greys.bounds(), greys);
        for (int x = 0; x < 64; ++x) {
            const Pixel p = pixelAt(output, x, 0);
            // The channels must be exactly equal, with no tolerance, because the smallest
            // difference would tint the grey. The image comparison after the loop checks the level
            // itself, and the alpha of both rows.
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2])
                << "hue " << hue << ": grey " << x << " became (" << p[0] << ", " << p[1] << ", "
                << p[2] << ")";
        }
        EXPECT_TRUE(imagesMatch(output, lighter, hslTolerance(depth))) << "hue " << hue;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, HslAdjustDepth, ::testing::ValuesIn(kAllDepths), depthName);

// A one-pixel float render of `from` under `adjustment` against `to`, to float rounding.
::testing::AssertionResult adjustsOnePixel(const Adjustment& adjustment, const Pixel& from,
                                           const Pixel& to)
{
    EffectUnderTest effect = effectWith(adjustment);
    Image source(PixelDepth::Float, {0, 0, 1, 1});
    Image expected(PixelDepth::Float, source.bounds());
    setPixel(source, 0, 0, from);
    setPixel(expected, 0, 0, to);
    const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
    // The adjustment and the input pixel are added to the result, so that a failure inside a loop
    // over cases shows which one it was.
    return imagesMatch(output, expected, {1e-5f})
           << "; hue " << adjustment.hue << ", saturation " << adjustment.saturation
           << ", luminance " << adjustment.luminance << " of (" << from[0] << ", " << from[1]
           << ", " << from[2] << ", " << from[3] << ")";
}

// A third of a turn takes each primary to the next one, red to green to blue; half a turn takes
// each colour to its complement.
TEST(HslAdjustPixels, HueTurnsMoveColoursAroundTheWheel)
{
    struct Turn {
        float hue;
        Pixel from, to;
    };
    // For (0.25, 0.75, 0.5) the hue is 150 degrees and half a turn makes it 330. The chroma of 0.5
    // goes to red, half of it to blue, and the lift of 0.25 gives (0.75, 0.25, 0.5).
    const Turn turns[] = {
        {1.0f / 3.0f, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {1.0f / 3.0f, {0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
        {1.0f / 3.0f, {0.2f, 0.2f, 0.9f, 1.0f}, {0.9f, 0.2f, 0.2f, 1.0f}},
        {2.0f / 3.0f, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {0.5f, {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {0.5f, {0.25f, 0.75f, 0.5f, 0.3f}, {0.75f, 0.25f, 0.5f, 0.3f}},
        {1.0f / 6.0f, {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Turn& turn : turns) {
        EXPECT_TRUE(adjustsOnePixel({turn.hue, 1.0f, 1.0f}, turn.from, turn.to));
    }
}

// Float values outside [0, 1]: a turn of the hue alone keeps them, scaling saturation or
// lightness clamps the colour into the model's domain first.
TEST(HslAdjustPixels, FloatsOutsideTheUnitRange)
{
    struct Case {
        Adjustment adjustment;
        Pixel from, to;
    };
    // (2, 0.5, -1) has a chroma of 3 and a hue of 30 degrees. Half a turn leads to 210, where
    // green gets 1.5 and blue 3, and the lift of -1 gives (-1, 0.5, 2). With a saturation of 1.5,
    // (-0.5, -0.5, 10) is first clamped to pure blue, whose saturation is already 1 and stays
    // there.
    const Case cases[] = {
        {{0.0f, 1.0f, 1.0f}, {-0.5f, -0.5f, 10.0f, 1.0f}, {-0.5f, -0.5f, 10.0f, 1.0f}},
        {{1.0f, 1.0f, 1.0f}, {-0.5f, -0.5f, 10.0f, 0.5f}, {-0.5f, -0.5f, 10.0f, 0.5f}},
        {{1.0f / 3.0f, 1.0f, 1.0f}, {-0.5f, -0.5f, 10.0f, 1.0f}, {10.0f, -0.5f, -0.5f, 1.0f}},
        {{0.5f, 1.0f, 1.0f}, {2.0f, 0.5f, -1.0f, 1.0f}, {-1.0f, 0.5f, 2.0f, 1.0f}},
        {{0.25f, 1.0f, 1.0f}, {3.0f, 3.0f, 3.0f, 1.0f}, {3.0f, 3.0f, 3.0f, 1.0f}},
        {{0.0f, 1.5f, 1.0f}, {-0.5f, -0.5f, 10.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {{0.0f, 1.0f, 0.5f}, {1.5f, 1.5f, 1.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
    };
    for (const Case& tested : cases) {
        EXPECT_TRUE(adjustsOnePixel(tested.adjustment, tested.from, tested.to));
    }
}

}  // namespace
}  // namespace vekt::testing
