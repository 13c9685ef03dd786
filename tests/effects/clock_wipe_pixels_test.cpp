// Clock Wipe's kernel on the real OpenCL runtime against a CPU reference of the wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "tests/effects/wipe_rendering.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct ClockSettings {
    double transition;
    int direction;
    double feather;
    double pixelAspect = 1.0;
};

void apply(EffectUnderTest& effect, const ClockSettings& settings)
{
    setParam(effect, "Transition", {settings.transition});
    setParam(effect, "nClockwise", {static_cast<double>(settings.direction)});
    setParam(effect, "fangle", {settings.feather});
    effect.instance->setOutputPixelAspectRatio(settings.pixelAspect);
}

// How near a hard edge a pixel's angle may lie and still count as on it, where float rounding
// can put the pixel on either side.
constexpr double kEdgeDegrees = 1e-3;

// The kernel's angles are floats of up to 360 degrees, good to about 1e-4 degrees; across a
// feather of F degrees, where the smoothstep's slope reaches 1.5, that moves the weight of
// "SourceTo" by up to 1.5e-4 / F.
Tolerance toleranceWithAngleRounding(PixelDepth depth, double feather)
{
    Tolerance tolerance = toleranceFor(depth);
    if (feather > 0.0) tolerance.absolute += static_cast<float>(1.5e-4 / feather);
    return tolerance;
}

// The hand turns about the window's centre, in square pixels, from twelve o'clock in the
// direction chosen (counterclockwise for 1 only), through 360 degrees plus the feather, so that
// the band of the feather trailing it is off the frame at both ends of the transition.
WipeReference clockWipeReference(const ClockSettings& settings, Bounds window)
{
    const double centreX = (window.width() - 1) / 2.0;
    const double centreY = (window.height() - 1) / 2.0;
    const double feather = settings.feather > 0.0 ? settings.feather : 0.0;
    const double hand = settings.transition * (360.0 + feather);
    const double turn = settings.direction == 1 ? -1.0 : 1.0;
    return [=](int x, int y) {
        const double right = (x - centreX) * settings.pixelAspect;
        const double up = y - centreY;
        double angle = std::atan2(turn * right, up) * 180.0 / std::numbers::pi;
        if (angle < 0.0) angle += 360.0;
        const double passed = hand - angle;
        if (feather == 0.0) return WipeWeight{passed > 0.0 ? 1.0 : 0.0, std::fabs(passed) < kEdgeDegrees};
        return WipeWeight{smoothstep(passed / feather)};
    };
}

class ClockWipePixels : public ::testing::TestWithParam<PixelDepth> {
protected:
    EffectUnderTest effect = createEffect("vekt.ClockWipe", kOfxImageEffectContextTransition);
    const Bounds window{9, 5, 9 + 75, 5 + 57};
    const WipeSources sources = randomSources({0, 0, 100, 70});
};

TEST_P(ClockWipePixels, EndsShowOneSourceExactly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last setting squeezes the window so thin that angles next to twelve o'clock round to
    // 360 degrees, where the band's trailing side, 360 + feather - feather, rounds just short.
    const struct {
        int direction;
        double feather;
        double pixelAspect;
    } settings[] = {{0, 30.0, 1.0}, {1, 0.0, 1.0},  {0, 360.0, 1.0},
                    {1, 5.0, 1.5},  {7, 90.0, 1.0}, {0, nan, 1.0}, {0, 0.0015, 1e-6}};
    for (const auto& [direction, feather, pixelAspect] : settings) {
        for (const double transition : kEndTransitions) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction << ", feather " << feather
                                              << ", pixel aspect " << pixelAspect << ", transition "
                                              << transition);
            apply(effect, {transition, direction, feather, pixelAspect});
            EXPECT_TRUE(imagesEqual(renderWipe(effect, GetParam(), window, sources),
                                    storedCopy(sourceShownAtEnd(sources, transition), window, GetParam())));
        }
    }
}

TEST_P(ClockWipePixels, MidTransitionMatchesTheReference)
{
    const ClockSettings settings[] = {
        {0.25, 0, 30.0}, {0.5, 1, 30.0},  {0.1, 0, 90.0},       {0.8, 1, 5.0},
        {0.37, 0, 0.0},  {0.6, 1, 0.0},   {0.45, 0, 60.0, 0.9}, {0.7, 1, 45.0, 1.5},
        {0.5, 0, 360.0}, {0.3, 1, -20.0},
        // Hard edges along the diagonal and straight down from the centre, through pixel centres.
        {0.125, 0, 0.0}, {0.5, 1, 0.0},
    };
    for (const ClockSettings& setting : settings) {
        SCOPED_TRACE(::testing::Message() << "transition " << setting.transition << ", direction "
                                          << setting.direction << ", feather " << setting.feather
                                          << ", pixel aspect " << setting.pixelAspect);
        apply(effect, setting);
        const Image output = renderWipe(effect, GetParam(), window, sources);
        // A hard edge is a ray from the centre: on it lies a pixel a row or column at most.
        const int maxOnEdge = std::max(window.width(), window.height()) / 2;
        EXPECT_TRUE(matchesWipe(output, sources, clockWipeReference(setting, window), maxOnEdge,
                                toleranceWithAngleRounding(GetParam(), setting.feather)));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ClockWipePixels, ::testing::ValuesIn(kAllDepths), depthName);

// Flat sources make the hand's start and direction plain: what it has passed shows "SourceTo".
TEST(ClockWipeDirection, TheHandStartsAtTwelveAndTurnsTheChosenWay)
{
    EffectUnderTest effect = createEffect("vekt.ClockWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 41, 41};
    const WipeSources sources = flatSources(window);
    // Pixels in the middle of each quarter of the window, y growing upwards.
    const std::pair<int, int> topRight{30, 30}, bottomRight{30, 10}, bottomLeft{10, 10}, topLeft{10, 30};
    const struct {
        int direction;
        std::vector<std::pair<int, int>> passed;
        std::vector<std::pair<int, int>> ahead;
    } cases[] = {
        {0, {topRight}, {bottomRight, bottomLeft, topLeft}},
        {1, {topLeft}, {bottomLeft, bottomRight, topRight}},
        {2, {topRight}, {bottomRight, bottomLeft, topLeft}},
    };
    // A quarter turn with a hard edge: the hand points at three or at nine o'clock.
    setParam(effect, "Transition", {0.25});
    setParam(effect, "fangle", {0.0});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction);
        setParam(effect, "nClockwise", {static_cast<double>(c.direction)});
        const Image output = renderWipe(effect, PixelDepth::Float, window, sources);
        for (const auto& [x, y] : c.passed) EXPECT_EQ(pixelAt(output, x, y), kToColour) << x << ", " << y;
        for (const auto& [x, y] : c.ahead) EXPECT_EQ(pixelAt(output, x, y), kFromColour) << x << ", " << y;
    }
}

TEST(ClockWipeDirection, AnyDirectionButCounterclockwiseTurnsClockwise)
{
    EffectUnderTest effect = createEffect("vekt.ClockWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 40, 30};
    const WipeSources sources = randomSources(window);
    apply(effect, {0.4, 0, 30.0});
    const Image clockwise = renderWipe(effect, PixelDepth::Float, window, sources);
    for (const int direction : {2, -1, 1000}) {
        apply(effect, {0.4, direction, 30.0});
        EXPECT_TRUE(imagesEqual(renderWipe(effect, PixelDepth::Float, window, sources), clockwise))
            << "direction " << direction;
    }
}

TEST(ClockWipeNonFinite, SettingsThatAreNotFiniteStillGiveEachPixelBetweenItsSources)
{
    EffectUnderTest effect = createEffect("vekt.ClockWipe", kOfxImageEffectContextTransition);
    const Bounds window{0, 0, 48, 32};
    const WipeSources sources = randomSources(window);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClockSettings settings[] = {
        {nan, 0, 30.0}, {0.5, 0, nan}, {0.5, 1, inf}, {0.5, 0, -inf}, {0.5, 0, 30.0, nan},
        {0.5, 1, 30.0, inf}, {0.5, 0, 30.0, 0.0},
    };
    for (const ClockSettings& setting : settings) {
        SCOPED_TRACE(::testing::Message() << "transition " << setting.transition << ", feather "
                                          << setting.feather << ", pixel aspect " << setting.pixelAspect);
        apply(effect, setting);
        EXPECT_TRUE(staysBetweenSources(renderWipe(effect, PixelDepth::Float, window, sources), sources));
    }
}

}  // namespace
}  // namespace vekt::testing
