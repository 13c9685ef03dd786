// Threshold's kernel on the real OpenCL runtime against a CPU reference of its two levels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

double luma(const Pixel& p)
{
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// White where the luma reaches the threshold, black below; alpha kept.
Pixel level(const Pixel& p, double threshold)
{
    const float value = luma(p) >= threshold ? 1.0f : 0.0f;
    return Pixel{value, value, value, p[3]};
}

// The source with every pixel whose luma lies within float rounding of the threshold darkened
// clear of it, so that only the exact-boundary test below decides such pixels.
Image clearOf(const Image& source, double threshold)
{
    return mapPixels(source, [threshold](const Pixel& p, int, int) {
        if (std::fabs(luma(p) - threshold) > 1e-4) return p;
        return Pixel{p[0] * 0.9f, p[1] * 0.9f, p[2] * 0.9f, p[3]};
    });
}

using ThresholdCase = DepthCase<double>;

class ThresholdPixels : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto& [name, threshold, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.Threshold", kOfxImageEffectContextFilter);
    setParam(effect, "Threshold", {threshold});
    const Image source = clearOf(storedAt(sourceFor(depth, {0, 0, 80, 50}, 23), depth), threshold);
    const auto reference = [threshold](const Pixel& p) { return level(p, threshold); };
    EXPECT_TRUE(rendersAsReference(effect, depth, {9, 4, 9 + 57, 4 + 41}, source, reference, {0.0f}));
}

INSTANTIATE_TEST_SUITE_P(ThresholdsAndDepths, ThresholdPixels,
                         ::testing::ValuesIn(atEveryDepth<double>({
                             {"lowest", 0.0},
                             {"default", 0.25},
                             {"aboveMiddle", 0.6},
                             {"highest", 1.0},
                         })),
                         depthCaseName<double>);

struct LevelCase {
    Pixel colour;
    double threshold;
    float level;
};

// Renders an image of one colour at every depth and expects `level` in every pixel, alpha kept.
void expectLevels(std::span<const LevelCase> cases)
{
    EffectUnderTest effect = createEffect("vekt.Threshold", kOfxImageEffectContextFilter);
    const Bounds bounds{0, 0, 4, 3};
    for (const auto& [colour, threshold, level] : cases) {
        setParam(effect, "Threshold", {threshold});
        Image source(PixelDepth::Float, bounds);
        Image expected(PixelDepth::Float, bounds);
        for (int y = 0; y < bounds.y2; ++y) {
            for (int x = 0; x < bounds.x2; ++x) {
                setPixel(source, x, y, colour);
                setPixel(expected, x, y, {level, level, level, colour[3]});
            }
        }
        for (PixelDepth depth : kAllDepths) {
            EXPECT_TRUE(imagesEqual(renderAt(effect, depth, bounds, source), host::convert(expected, depth)))
                << depthLabel(depth) << " at threshold " << threshold;
        }
    }
}

// A pixel whose luma equals the threshold exactly is white, white even at threshold 1; one just
// below the threshold is black.
TEST(ThresholdPixels, APixelExactlyAtTheThresholdIsWhite)
{
    const float green = 0.7152f;
    const LevelCase boundaries[] = {
        {{0.0f, 0.0f, 0.0f, 0.5f}, 0.0, 1.0f},
        {{0.0f, 1.0f, 0.0f, 0.5f}, green, 1.0f},
        {{0.0f, 1.0f, 0.0f, 0.5f}, std::nextafter(green, 1.0f), 0.0f},
        {{1.0f, 0.0f, 0.0f, 0.25f}, 0.2126f, 1.0f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, std::nextafter(0.0722f, 1.0f), 0.0f},
        {{1.0f, 1.0f, 1.0f, 1.0f}, 1.0, 1.0f},
    };
    expectLevels(boundaries);
}

// No luma reaches a threshold that is not a number or infinite; every luma reaches minus infinity.
TEST(ThresholdPixels, ThresholdsBeyondTheScaleGiveOneLevel)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const LevelCase beyond[] = {
        {{0.6f, 0.7f, 0.8f, 0.5f}, std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {{1.0f, 1.0f, 1.0f, 0.75f}, infinity, 0.0f},
        {{0.0f, 0.0f, 0.0f, 0.25f}, -infinity, 1.0f},
    };
    expectLevels(beyond);
}

}  // namespace
}  // namespace vekt::testing
