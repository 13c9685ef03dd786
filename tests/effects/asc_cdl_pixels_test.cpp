// ASC CDL's kernel on the real OpenCL runtime against a double-precision CPU grade written from
// the ASC CDL v1.2 formulas.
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

using Rgb = std::array<float, 3>;

// Grades images through the ASC CDL effect and compares the results with what the standard's
// formulas give. A Grade travels two ways: setGrade writes it into the effect's parameters, and
// graded applies it to single pixels in double precision. The float tests cover a grid of inputs
// and grades, a table of fixed numbers, and the default grade, which has to be exact. The
// parameterised tests repeat the comparison at several pixel depths and on windows that differ
// from the source's bounds. setGrade has to come before the render that is meant to show the
// grade.
struct Grade {
    Rgb slope{1.0f, 1.0f, 1.0f};
    Rgb offset{0.0f, 0.0f, 0.0f};
    Rgb power{1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;
};

// Writes all ten parameters each time, so an effect reused for another grade keeps nothing of the
// one before.
void setGrade(EffectUnderTest& effect, const Grade& grade)
{
    const char* channels[] = {"R", "G", "B"};
    for (std::size_t c = 0; c < 3; ++c) {
        // The channel's letter completes the parameter name, so slope[0] goes to "slope_R"; the
        // letters must stay in the order of the Rgb elements.
        setParam(effect, std::string("slope_") + channels[c], {grade.slope[c]});
        setParam(effect, std::string("offset_") + channels[c], {grade.offset[c]});
        setParam(effect, std::string("power_") + channels[c], {grade.power[c]});
    }
    setParam(effect, "saturation", {grade.saturation});
}

// The standard's slope, offset, power (clamped to [0, 1] before the power) and saturation
// around Rec. 709 luma, clamped to [0, 1] again, in double precision.
Pixel graded(const Pixel& in, const Grade& grade)
{
    std::array<double, 3> v{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Widening the input first keeps the whole sum in double. Without the lower clamp a
        // negative sum would reach std::pow, which gives NaN for a negative base and a fractional
        // power: slope 2, offset -0.3 and input 0.1 sum to -0.1, which becomes 0.
        const double sop = std::clamp(double{in[c]} * grade.slope[c] + grade.offset[c], 0.0, 1.0);
        v[c] = std::pow(sop, double{grade.power[c]});
    }
    // Luma comes from the channels after the power, not from the input. The weights add up to 1,
    // so a grey pixel is its own luma and no saturation moves it.
    const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    // Starting from a copy keeps alpha, since the loop writes the three colour channels only.
    Pixel out = in;
    for (std::size_t c = 0; c < 3; ++c) {
        // Saturation 0 leaves luma in each channel and 1 gives v[c] back. Above 1 the result can
        // leave the range: luma 0.5, channel 0.8 and saturation 2 give 1.1, clamped to 1.
        out[c] = static_cast<float>(std::clamp(luma + grade.saturation * (v[c] - luma), 0.0, 1.0));
    }
    return out;
}

// The coordinates are ignored because the grade depends on a pixel's value alone.
Image gradedReference(const Image& source, const Grade& grade)
{
    return mapPixels(source, [&grade](const Pixel& p, int, int) { return graded(p, grade); });
}

// Every combination of these channel values, one per pixel, with distinct alphas.
Image inputGrid()
{
    // -0.5 and 1.5 lie outside the unit range to exercise the clamps. Eight values make 8 x 8 x 8
    // = 512 pixels, exactly the 64 x 8 image, so a change to this list needs new bounds.
    const float values[] = {-0.5f, 0.0f, 0.03125f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f};
    Image grid(PixelDepth::Float, {0, 0, 64, 8});
    int pixel = 0;
    for (float r : values) {
        for (float g : values) {
            for (float b : values) {
                // Division by 512, a power of two, is exact in float, so no two alphas coincide
                // and a misplaced pixel shows.
                const float alpha = static_cast<float>(pixel) / 512.0f;
                // Fills row by row: pixel 130 goes to x = 2, y = 2.
                setPixel(grid, pixel % 64, pixel / 64, {r, g, b, alpha});
                ++pixel;
            }
        }
    }
    return grid;
}

// Grades that reach the ends of every range: zero and huge slopes, offsets of -10 and 10,
// powers of 0 (where 0 ^ 0 is 1) and just above it, saturations of 0 and 100.
std::vector<Grade> gradeGrid()
{
    const float slopes[] = {0.0f, 0.5f, 1.0f, 2.5f, 100.0f};
    const float offsets[] = {-10.0f, -0.25f, 0.0f, 0.125f, 10.0f};
    const float powers[] = {0.0f, 1e-6f, 0.001f, 0.5f, 1.0f, 2.2f, 10.0f};
    const float saturations[] = {0.0f, 0.5f, 1.0f, 2.0f, 100.0f};
    std::vector<Grade> grades;
    // Powers, saturations and k give 7 x 5 x 5 = 175 grades; slopes and offsets share k instead of
    // being fully crossed, which keeps the number of renders down.
    for (std::size_t p = 0; p < std::size(powers); ++p) {
        for (float saturation : saturations) {
            for (std::size_t k = 0; k < std::size(slopes); ++k) {
                Grade grade;
                for (std::size_t c = 0; c < 3; ++c) {
                    // Rotating the index gives each channel its own slope: k = 4 gives 100, 0 and
                    // 0.5.
                    grade.slope[c] = slopes[(k + c) % std::size(slopes)];
                    // A step of two pairs slopes and offsets differently in each channel: slope
                    // 100 meets offset 10 in red, -10 in green and -0.25 in blue.
                    grade.offset[c] = offsets[(k + 2 * c) % std::size(offsets)];
                    grade.power[c] = powers[(p + c) % std::size(powers)];
                }
                grade.saturation = saturation;
                grades.push_back(grade);
            }
        }
    }
    return grades;
}

// Labels a failure with slopes, offsets, powers and saturation in that order. std::to_string
// prints six decimals, just enough for the power 1e-6 to differ from 0.
std::string describe(const Grade& grade)
{
    std::string text;
    for (const Rgb* group : {&grade.slope, &grade.offset, &grade.power}) {
        for (float value : *group) text += std::to_string(value) + " ";
        text += "| ";
    }
    return text + std::to_string(grade.saturation);
}

// One effect serves all the grades, so each render must also pick up the parameters changed since
// the last one. A mismatch does not end the loop, hence the grade in the message.
TEST(AscCdlPixels, FloatMatchesTheStandardOverAGridOfInputsAndGrades)
{
    EffectUnderTest effect = createEffect("vekt.ASC-CDL", kOfxImageEffectContextFilter);
    const Image grid = inputGrid();
    for (const Grade& grade : gradeGrid()) {
        setGrade(effect, grade);
        const Image output = renderAt(effect, PixelDepth::Float, grid.bounds(), grid);
        EXPECT_TRUE(imagesMatch(output, gradedReference(grid, grade), {1e-5f})) << describe(grade);
    }
}

// The expected values are literals, not results of graded, so a mistake shared by the kernel and
// the CPU model would still show.
TEST(AscCdlPixels, FloatGivesTheReferenceTableValues)
{
    EffectUnderTest effect = createEffect("vekt.ASC-CDL", kOfxImageEffectContextFilter);
    setGrade(effect, {{1.2f, 1.0f, 0.8f}, {0.02f, 0.0f, -0.05f}, {1.1f, 1.0f, 0.9f}, 0.7f});
    const Pixel inputs[] = {{0.18f, 0.18f, 0.18f, 1.0f},
                            {0.5f, 0.25f, 0.1f, 0.5f},
                            {1.0f, 0.9f, 0.05f, 0.25f},
                            {-0.1f, 0.5f, 1.5f, 0.0f}};
    // In the last row slope and offset give -0.1, 0.5 and 1.15, and the clamp and power make them
    // 0, 0.5 and 1. Luma is then 0.4298, and saturation 0.7 gives red 0.3 x 0.4298 = 0.12894.
    const Pixel outputs[] = {{0.197217f, 0.180228f, 0.137580f, 1.0f},
                             {0.506002f, 0.267260f, 0.122080f, 0.5f},
                             {0.956884f, 0.886884f, 0.256884f, 0.25f},
                             {0.128940f, 0.478940f, 0.828940f, 0.0f}};
    Image source(PixelDepth::Float, {0, 0, 4, 1});
    Image expected(PixelDepth::Float, source.bounds());
    for (int x = 0; x < 4; ++x) {
        setPixel(source, x, 0, inputs[x]);
        setPixel(expected, x, 0, outputs[x]);
    }
    const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
    // The table gives six decimals.
    EXPECT_TRUE(imagesMatch(output, expected, {1e-6f}));
}

// Power 1 is every channel's default: with slope 1, offset 0 and saturation 1 as well, a float
// value in [0, 1] comes back as it went in, to the last bit, subnormals included.
TEST(AscCdlPixels, DefaultGradeLeavesFloatValuesInTheUnitRangeExactlyAsTheyAre)
{
    EffectUnderTest effect = createEffect("vekt.ASC-CDL", kOfxImageEffectContextFilter);
    setGrade(effect, {});
    Image source = randomImage({0, 0, 37, 11}, 5);
    // 1e-40 is subnormal, 1.17549435e-38 is the smallest normal float and 0.99999994 the largest
    // float below 1, so flushing to zero or a rounding step would change them.
    const Pixel edges[] = {{0.0f, 1.0f, 1e-40f, 0.5f}, {1.17549435e-38f, 0.999999940f, 1e-7f, 1.0f}};
    for (int x = 0; x < 2; ++x) setPixel(source, x, 0, edges[x]);
    const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
    EXPECT_TRUE(imagesEqual(output, source));
}

using GradeCase = DepthCase<Grade>;

class AscCdlDepths : public ::testing::TestWithParam<GradeCase> {};

// The 47 x 29 window lies inside the 70 x 40 source and touches none of its edges, so mixing up
// window and source coordinates would read other pixels.
TEST_P(AscCdlDepths, MatchesTheStandardOnAWindowOffTheOrigin)
{
    const GradeCase& tested = GetParam();
    EffectUnderTest effect = createEffect("vekt.ASC-CDL", kOfxImageEffectContextFilter);
    setGrade(effect, tested.setting);
    const auto grade = [&tested](const Pixel& p) { return graded(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {9, 5, 9 + 47, 5 + 29},
                                   sourceFor(tested.depth, {0, 0, 70, 40}, 23), grade,
                                   toleranceFor(tested.depth)));
}

// "warm" is the grade of the table test. "desaturated" offsets red alone, but saturation 0 then
// spreads the change to all three channels through luma.
INSTANTIATE_TEST_SUITE_P(
    GradesAndDepths, AscCdlDepths,
    ::testing::ValuesIn(atEveryDepth<Grade>({
        {"defaults", {}},
        {"warm", {{1.2f, 1.0f, 0.8f}, {0.02f, 0.0f, -0.05f}, {1.1f, 1.0f, 0.9f}, 0.7f}},
        {"strong", {{2.0f, 0.6f, 1.5f}, {-0.3f, 0.2f, 0.05f}, {0.5f, 2.4f, 1.0f}, 1.8f}},
        {"desaturated", {{1.0f, 1.0f, 1.0f}, {0.1f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.0f}},
    })),
    depthCaseName<Grade>);

class AscCdlWindows : public ::testing::TestWithParam<WindowWidthCase> {};

TEST_P(AscCdlWindows, GradeEveryPixelOfWindowsOfAnyWidth)
{
    const WindowWidthCase& tested = GetParam();
    // The same values as the "strong" case, held fixed here while the window and depth vary.
    const Grade grade{{2.0f, 0.6f, 1.5f}, {-0.3f, 0.2f, 0.05f}, {0.5f, 2.4f, 1.0f}, 1.8f};
    EffectUnderTest effect = createEffect("vekt.ASC-CDL", kOfxImageEffectContextFilter);
    setGrade(effect, grade);
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, tested.setting,
                                   sourceFor(tested.depth, {0, 0, 40, 20}, 37),
                                   [&grade](const Pixel& p) { return graded(p, grade); },
                                   toleranceFor(tested.depth)));
}

INSTANTIATE_TEST_SUITE_P(WindowsAndDepths, AscCdlWindows,
                         ::testing::ValuesIn(windowsOfAnyWidth()),
                         depthCaseName<Bounds>);

}  // namespace
}  // namespace vekt::testing
