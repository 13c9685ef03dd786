// Linear Wipe's kernel on the real OpenCL runtime against a CPU reference of the wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "tests/effects/wipe_rendering.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct WipeSettings {
    double transition;
    double angle;
    double feather;
    double pixelAspect = 1.0;
};

// The edge's normal, `angle` degrees clockwise from +x (y up, x in square pixels), points the
// way the wipe travels. Travel is the fraction of the way along the normal from the window's
// first corner to its last; the leading edge runs from 0 to 1 + feather, and the band of the
// feather, never narrower than two pixels of the shorter side, trails it.
WipeReference linearWipeReference(const WipeSettings& settings, Bounds window)
{
    const double aspect = settings.pixelAspect;
    const double radians = settings.angle * std::numbers::pi / 180.0;
    const double normalX = std::cos(radians);
    const double normalY = -std::sin(radians);
    const double right = (window.width() - 1) * aspect;
    const double top = window.height() - 1;
    const double corners[] = {0.0, normalX * right, normalY * top, normalX * right + normalY * top};
    const double first = *std::min_element(std::begin(corners), std::end(corners));
    const double last = *std::max_element(std::begin(corners), std::end(corners));
    const double shorterSide = std::min(window.width() * aspect, static_cast<double>(window.height()));
    const double feather = std::max(settings.feather, 2.0 / shorterSide);
    const double leading = settings.transition * (1.0 + feather);
    return [=](int x, int y) {
        const double travelled = (normalX * x * aspect + normalY * y - first) / (last - first);
        return WipeWeight{smoothstep((leading - travelled) / feather)};
    };
}

void apply(EffectUnderTest& effect, const WipeSettings& settings)
{
    setParam(effect, "Transition", {settings.transition});
    setParam(effect, "Angle", {settings.angle});
    setParam(effect, "Feather", {settings.feather});
    effect.instance->setOutputPixelAspectRatio(settings.pixelAspect);
}

class LinearWipePixels : public ::testing::TestWithParam<PixelDepth> {
protected:
    EffectUnderTest effect = createEffect("vekt.LinearWipe", kOfxImageEffectContextTransition);
    const Bounds window{13, 7, 13 + 83, 7 + 51};
    const WipeSources sources = randomSources({0, 0, 110, 70});
};

TEST_P(LinearWipePixels, EndsShowOneSourceExactly)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double angle;
        double feather;
    } settings[] = {{0.0, 0.05}, {45.0, 0.0}, {135.0, 1.0}, {250.0, 0.3}, {315.0, 0.05}, {nan, inf}};
    for (const auto& [angle, feather] : settings) {
        for (const double transition : kEndTransitions) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << ", feather " << feather
                                              << ", transition " << transition);
            apply(effect, {transition, angle, feather});
            EXPECT_TRUE(imagesEqual(renderWipe(effect, GetParam(), window, sources),
                                    storedCopy(sourceShownAtEnd(sources, transition), window, GetParam())));
        }
    }
}

TEST_P(LinearWipePixels, MidTransitionMatchesTheReference)
{
    const WipeSettings settings[] = {
        {0.5, 0.0, 0.05},  {0.3, 45.0, 0.2},  {0.6, 90.0, 0.1},  {0.45, 135.0, 0.3},
        {0.5, 180.0, 0.05}, {0.7, 225.0, 0.5}, {0.4, 270.0, 0.0}, {0.55, 330.0, 0.15, 0.9},
        {0.5, 60.0, 1.0, 1.5},
    };
    for (const WipeSettings& setting : settings) {
        SCOPED_TRACE(::testing::Message() << "transition " << setting.transition << ", angle "
                                          << setting.angle << ", feather " << setting.feather
                                          << ", pixel aspect " << setting.pixelAspect);
        apply(effect, setting);
        const Image output = renderWipe(effect, GetParam(), window, sources);
        EXPECT_TRUE(matchesWipe(output, sources, linearWipeReference(setting, window), 0,
                                toleranceFor(GetParam())));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, LinearWipePixels, ::testing::ValuesIn(kAllDepths), depthName);

// Flat sources make the direction of travel plain: what the edge has passed shows "SourceTo".
TEST(LinearWipeDirection, TheEdgeLeavesSourceToWhereItStartedFrom)
{
    EffectUnderTest effect = createEffect("vekt.LinearWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 40, 30};
    const WipeSources sources = flatSources(window);
    const struct {
        double angle;
        int startX, startY;  // a pixel the edge has passed halfway through
        int endX, endY;      // one it has yet to reach
    } cases[] = {
        {0.0, 2, 15, 37, 15},    // left to right
        {90.0, 20, 27, 20, 2},   // top (high y) to bottom
        {180.0, 37, 15, 2, 15},  // right to left
        {270.0, 20, 2, 20, 27},  // bottom to top
        {45.0, 2, 27, 37, 2},    // from the top-left corner
    };
    setParam(effect, "Transition", {0.5});
    setParam(effect, "Feather", {0.0});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "angle " << c.angle);
        setParam(effect, "Angle", {c.angle});
        const Image output = renderWipe(effect, PixelDepth::Float, window, sources);
        EXPECT_EQ(pixelAt(output, c.startX, c.startY), kToColour);
        EXPECT_EQ(pixelAt(output, c.endX, c.endY), kFromColour);
    }
}

// Float cosines and sines of right angles are not quite 0, so at the ends an edge line grazes
// the frame's first or last row or column; black and white sources show the faintest mix.
TEST(LinearWipeEnds, StayExactWhereTheEdgeGrazesTheFrame)
{
    EffectUnderTest effect = createEffect("vekt.LinearWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 40, 30};
    const WipeSources sources{flatImage(window, {0.0f, 0.0f, 0.0f, 0.0f}),
                              flatImage(window, {1.0f, 1.0f, 1.0f, 1.0f})};
    for (const double angle : {90.0, 180.0, 270.0, 360.0}) {
        for (const double transition : {0.0, 1.0}) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << ", transition " << transition);
            apply(effect, {transition, angle, 0.05});
            EXPECT_TRUE(imagesEqual(renderWipe(effect, PixelDepth::Float, window, sources),
                                    storedCopy(sourceShownAtEnd(sources, transition), window, PixelDepth::Float)));
        }
    }
}

TEST(LinearWipeNonFinite, SettingsThatAreNotFiniteStillGiveEachPixelBetweenItsSources)
{
    EffectUnderTest effect = createEffect("vekt.LinearWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 48, 32};
    const WipeSources sources = randomSources(window);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WipeSettings settings[] = {
        {nan, 30.0, 0.1}, {0.5, nan, 0.1}, {0.5, inf, 0.1}, {0.5, 30.0, nan},
        {0.5, 30.0, inf}, {0.5, 30.0, -inf}, {0.5, 30.0, 0.1, nan}, {0.5, 30.0, 0.1, 0.0},
    };
    for (const WipeSettings& setting : settings) {
        SCOPED_TRACE(::testing::Message() << "transition " << setting.transition << ", angle "
                                          << setting.angle << ", feather " << setting.feather
                                          << ", pixel aspect " << setting.pixelAspect);
        apply(effect, setting);
        EXPECT_TRUE(staysBetweenSources(renderWipe(effect, PixelDepth::Float, window, sources), sources));
    }
}

}  // namespace
}  // namespace vekt::testing
