// Mirror's kernel on the real OpenCL runtime against a CPU reflection with bilinear sampling,
// and the exact flip that a horizontal axis through the middle must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct MirrorSettings {
    double angle;
    double centreX;
    double centreY;
    double pixelAspect = 1.0;
};

// The source at (x, y) in pixels of its own bounds, pixel centres at whole numbers, between
// them weighted by distance, edge pixels repeated beyond the edges.
Pixel bilinear(const Image& source, double x, double y)
{
    const Bounds& b = source.bounds();
    const double left = std::floor(x);
    const double bottom = std::floor(y);
    const double fx = x - left;
    const double fy = y - bottom;
    const auto at = [&](double column, double row) {
        const int i = std::clamp(static_cast<int>(column), 0, b.width() - 1);
        const int j = std::clamp(static_cast<int>(row), 0, b.height() - 1);
        return pixelAt(source, b.x1 + i, b.y1 + j);
    };
    const Pixel p00 = at(left, bottom), p10 = at(left + 1, bottom);
    const Pixel p01 = at(left, bottom + 1), p11 = at(left + 1, bottom + 1);
    Pixel out{};
    for (std::size_t c = 0; c < 4; ++c) {
        out[c] = static_cast<float>((1 - fy) * ((1 - fx) * p00[c] + fx * p10[c]) +
                                    fy * ((1 - fx) * p01[c] + fx * p11[c]));
    }
    return out;
}

// Where the reflection of a pixel may fall on either side of the source's edge by rounding.
constexpr double kUndecidedBand = 1e-3;

// What pixel (x, y) of the window shows: itself on the side the axis normal (sin, -cos) points
// to, otherwise the source at its reflection, in units of one square pixel, or transparent
// black where the reflection misses the source's pixels. Nothing when rounding may decide.
std::optional<Pixel> mirrored(const Image& source, const MirrorSettings& s, int x, int y)
{
    const Bounds& b = source.bounds();
    const double radians = s.angle * std::numbers::pi / 180.0;
    const double normalX = std::sin(radians);
    const double normalY = -std::cos(radians);
    const double centreX = (b.width() - 1) * s.centreX * s.pixelAspect;
    const double centreY = (b.height() - 1) * s.centreY;
    const double px = x * s.pixelAspect;
    const double py = y;
    const double distance = (px - centreX) * normalX + (py - centreY) * normalY;
    if (distance >= 0.0) return pixelAt(source, b.x1 + x, b.y1 + y);
    const double rx = (px - 2.0 * distance * normalX) / s.pixelAspect;
    const double ry = py - 2.0 * distance * normalY;
    const double margin =
        std::min({rx + 0.5, b.width() - 0.5 - rx, ry + 0.5, b.height() - 0.5 - ry});
    if (std::fabs(margin) < kUndecidedBand) return std::nullopt;
    if (margin < 0.0) return Pixel{0.0f, 0.0f, 0.0f, 0.0f};
    return bilinear(source, rx, ry);
}

// The reference over the window; where it is undecided, the output's own pixel stands in.
Image mirrorReference(const Image& source, const MirrorSettings& settings, const Image& output,
                      int& undecided)
{
    undecided = 0;
    return mapPixels(source, [&](const Pixel&, int x, int y) {
        const Bounds& b = source.bounds();
        const std::optional<Pixel> expected = mirrored(source, settings, x - b.x1, y - b.y1);
        if (!expected) ++undecided;
        return expected.value_or(pixelAt(output, x, y));
    });
}

void apply(EffectUnderTest& effect, const MirrorSettings& settings)
{
    setParam(effect, "Angle", {settings.angle});
    setParam(effect, "Center", {settings.centreX, settings.centreY});
    effect.instance->setOutputPixelAspectRatio(settings.pixelAspect);
}

using MirrorCase = DepthCase<MirrorSettings>;

class MirrorPixels : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorPixels, MatchesABilinearReflectionOnAWindowOffTheOrigin)
{
    const auto& [name, settings, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.Mirror", kOfxImageEffectContextFilter);
    apply(effect, settings);
    const Bounds window{5, 3, 5 + 64, 3 + 48};
    const Image source = randomImage({0, 0, 80, 60}, 17);
    const Image output = renderAt(effect, depth, window, source);
    int undecided = 0;
    const Image expected =
        mirrorReference(storedAt(host::crop(source, window), depth), settings, output, undecided);
    EXPECT_LT(undecided, window.width() * window.height() / 100);
    // Positions the kernel rounds to float move each bilinear sample by a little more than
    // the depth's own rounding.
    Tolerance tolerance = toleranceFor(depth);
    tolerance.absolute += 2e-5f;
    EXPECT_TRUE(imagesMatch(output, expected, tolerance));
}

INSTANTIATE_TEST_SUITE_P(AxesAndDepths, MirrorPixels,
                         ::testing::ValuesIn(atEveryDepth<MirrorSettings>({
                             {"tilted", {30.0, 0.5, 0.5}},
                             {"steepOffCentre", {-63.0, 0.3, 0.6}},
                             {"widePixels", {135.0, 0.7, 0.2, 2.0}},
                             {"reflectionMissesTheSource", {10.0, 0.2, 0.3, 0.9}},
                             {"vertical", {90.0, 0.5, 0.5}},
                             {"upperSideSurvives", {180.0, 0.4, 0.55}},
                         })),
                         depthCaseName<MirrorSettings>);

// The default axis runs horizontally through the middle of the window: on an even height the
// lower half stays and the upper half is its exact mirror image, row y showing row H - 1 - y.
Image flippedLowerHalf(const Image& source, Bounds window, PixelDepth depth)
{
    const Image stored = host::convert(host::crop(source, window), depth);
    Image expected(depth, window);
    for (int y = window.y1; y < window.y2; ++y) {
        const int row = y - window.y1;
        const int from = row < window.height() / 2 ? y : window.y2 - 1 - row;
        for (int x = window.x1; x < window.x2; ++x) {
            std::copy_n(stored.pixel(x, from), stored.bytesPerPixel(), expected.pixel(x, y));
        }
    }
    return expected;
}

TEST(MirrorPixels, TheDefaultAxisFlipsTheLowerHalfExactly)
{
    EffectUnderTest effect = createEffect("vekt.Mirror", kOfxImageEffectContextFilter);
    const Bounds window{7, 2, 7 + 45, 2 + 32};
    const Image source = randomImage({0, 0, 60, 40}, 29, -0.5f, 1.5f);
    for (PixelDepth depth : kAllDepths) {
        EXPECT_TRUE(imagesEqual(renderAt(effect, depth, window, source),
                                flippedLowerHalf(source, window, depth)))
            << depthLabel(depth);
    }
}

// A reflection onto a pixel centre shows that pixel alone, so pixels that are not finite
// reach no neighbour of theirs: the flip stays exact around them, in either half.
TEST(MirrorPixels, TheDefaultFlipKeepsNonFinitePixelsToThemselves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EffectUnderTest effect = createEffect("vekt.Mirror", kOfxImageEffectContextFilter);
    const Bounds window{3, 1, 3 + 30, 1 + 20};
    Image source = randomImage({0, 0, 40, 24}, 31, -0.5f, 1.5f);
    for (int y = 0; y < 24; y += 3) {
        for (int x = y % 5; x < 40; x += 5) {
            Pixel p = pixelAt(source, x, y);
            p[(x + y) % 3] = (x + y) % 2 == 0 ? nan : (y % 2 == 0 ? infinity : -infinity);
            setPixel(source, x, y, p);
        }
    }
    EXPECT_TRUE(imagesEqual(renderAt(effect, PixelDepth::Float, window, source),
                            flippedLowerHalf(source, window, PixelDepth::Float)));
}

// An axis that is not a number mirrors nothing: every pixel keeps its own value.
TEST(MirrorPixels, AnAxisThatIsNotANumberLeavesTheSource)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const MirrorSettings axes[] = {
        {nan, 0.5, 0.5},  {infinity, 0.5, 0.5}, {-infinity, 0.5, 0.5},
        {30.0, nan, 0.5}, {30.0, 0.5, nan},     {30.0, 0.5, 0.5, nan},
    };
    EffectUnderTest effect = createEffect("vekt.Mirror", kOfxImageEffectContextFilter);
    const Image source = randomImage({0, 0, 24, 16}, 3);
    for (const MirrorSettings& settings : axes) {
        SCOPED_TRACE(std::to_string(settings.angle) + " at (" + std::to_string(settings.centreX) +
                     ", " + std::to_string(settings.centreY) + "), aspect " +
                     std::to_string(settings.pixelAspect));
        apply(effect, settings);
        EXPECT_TRUE(
            imagesEqual(renderAt(effect, PixelDepth::Float, source.bounds(), source), source));
    }
}

}  // namespace
}  // namespace vekt::testing

