// Threshold's kernel on the real OpenCL runtime against a CPU reference of its two levels.
#include <gtest/gtest.h>

#include <cmath>

#include "images.h"
#include "openfx/image_effect.h"
#include "rendering.h"

namespace vekt::testing {
namespace {

double luma(const Pixel& p)
{
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// White where the luma reaches the threshold, black below; alpha kept.
Image thresholdReference(const Image& source, double threshold)
{
    return mapPixels(source, [threshold](const Pixel& p, int, int) {
        const float level = luma(p) >= threshold ? 1.0f : 0.0f;
        return Pixel{level, level, level, p[3]};
    });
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

struct ThresholdCase {
    double threshold;
    PixelDepth depth;
};

class ThresholdPixels : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto [threshold, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.Threshold", kOfxImageEffectContextFilter);
    setParam(effect, "Threshold", {threshold});
    const Bounds window{9, 4, 9 + 57, 4 + 41};
    // Values a little beyond [0, 1] reach both ends at the depths that keep them.
    const Image stored = storedAt(randomImage({0, 0, 80, 50}, 23, -0.1f, 1.1f), depth);
    const Image source = clearOf(stored, threshold);
    const Image output = renderAt(effect, depth, window, source);
    EXPECT_TRUE(imagesEqual(output, host::convert(thresholdReference(host::crop(source, window), threshold), depth)));
}

std::vector<ThresholdCase> cases()
{
    std::vector<ThresholdCase> all;
    for (double threshold : {0.0, 0.25, 0.6, 1.0}) {
        for (PixelDepth depth : kAllDepths) all.push_back({threshold, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<ThresholdCase>& tested)
{
    return depthLabel(tested.param.depth) + "_threshold" +
           std::to_string(static_cast<int>(tested.param.threshold * 100));
}

INSTANTIATE_TEST_SUITE_P(ThresholdsAndDepths, ThresholdPixels, ::testing::ValuesIn(cases()), caseName);

// A pixel whose luma equals the threshold exactly is white, white even at threshold 1; one just
// below the threshold is black.
TEST(ThresholdPixels, APixelExactlyAtTheThresholdIsWhite)
{
    const float green = 0.7152f;
    const struct {
        Pixel colour;
        double threshold;
        float level;
    } boundaries[] = {
        {{0.0f, 0.0f, 0.0f, 0.5f}, 0.0, 1.0f},
        {{0.0f, 1.0f, 0.0f, 0.5f}, green, 1.0f},
        {{0.0f, 1.0f, 0.0f, 0.5f}, std::nextafter(green, 1.0f), 0.0f},
        {{1.0f, 0.0f, 0.0f, 0.25f}, 0.2126f, 1.0f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, std::nextafter(0.0722f, 1.0f), 0.0f},
        {{1.0f, 1.0f, 1.0f, 1.0f}, 1.0, 1.0f},
    };
    EffectUnderTest effect = createEffect("vekt.Threshold", kOfxImageEffectContextFilter);
    for (PixelDepth depth : kAllDepths) {
        for (const auto& [colour, threshold, level] : boundaries) {
            SCOPED_TRACE(depthLabel(depth) + " at threshold " + std::to_string(threshold));
            setParam(effect, "Threshold", {threshold});
            Image source(PixelDepth::Float, {0, 0, 4, 3});
            Image expected(PixelDepth::Float, source.bounds());
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    setPixel(source, x, y, colour);
                    setPixel(expected, x, y, {level, level, level, colour[3]});
                }
            }
            EXPECT_TRUE(imagesEqual(renderAt(effect, depth, source.bounds(), source), host::convert(expected, depth)));
        }
    }
}

}  // namespace
}  // namespace vekt::testing
