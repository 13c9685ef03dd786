// Test Pattern's kernel on the real OpenCL runtime: every pattern against the CPU drawing of
// its standard geometry, standard values read straight from the output, and the layout over
// windows of other sizes and at other times.
#include <gtest/gtest.h>

#include <string>

#include "openfx/image_effect.h"
#include "tests/effects/test_pattern_reference.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

constexpr int kSmpteBarsNtsc = 5;

// One instance for all the renders of a test, so that its program is built once. Each render
// starts from an output of a translucent colour that no pattern draws, so that a pixel left
// unwritten shows, also where the host reuses the last render's output image.
class PatternRenderer {
public:
    Image render(int pattern, PixelDepth depth, Bounds window, OfxTime time = 0.0)
    {
        setParam(effect_, "Type", {static_cast<double>(pattern)});
        effect_.instance->setDepth(depth);
        host::RenderRequest request;
        request.time = time;
        request.window = window;
        request.initialOutput = mapPixels(Image(PixelDepth::Float, window), [](const Pixel&, int, int) {
            return Pixel{0.3f, 0.6f, 0.9f, 0.25f};
        });
        host::RenderOutcome outcome = effect_.instance->render(request);
        EXPECT_EQ(outcome.status, kOfxStatOK) << "type " << pattern << " at " << depthLabel(depth);
        return std::move(outcome.output);
    }

private:
    EffectUnderTest effect_ = createEffect("vekt.TestPattern", kOfxImageEffectContextGenerator);
};

struct PatternCase {
    int pattern;
    PixelDepth depth;
};

class TestPatternPixels : public ::testing::TestWithParam<PatternCase> {};

// 97 x 50 divides by none of the patterns' parts, so every edge is a rounded one.
TEST_P(TestPatternPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto [pattern, depth] = GetParam();
    const Bounds window{13, 7, 13 + 97, 7 + 50};
    const Image output = PatternRenderer().render(pattern, depth, window);
    EXPECT_TRUE(imagesMatch(output, test_pattern::reference(pattern, window)));
}

std::vector<PatternCase> cases()
{
    std::vector<PatternCase> all;
    for (int pattern = -1; pattern <= 9; ++pattern) {
        for (PixelDepth depth : kAllDepths) all.push_back({pattern, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<PatternCase>& tested)
{
    const int pattern = tested.param.pattern;
    return depthLabel(tested.param.depth) + "_type" + (pattern < 0 ? "Minus" + std::to_string(-pattern)
                                                                     : std::to_string(pattern));
}

INSTANTIATE_TEST_SUITE_P(PatternsAndDepths, TestPatternPixels, ::testing::ValuesIn(cases()), caseName);

// Windows narrower than a bar leave some bars without a column; a height of 12 puts the
// row bands on exact thirds and quarters.
TEST(TestPatternPixels, MatchesTheReferenceOnSmallWindows)
{
    PatternRenderer patterns;
    const Bounds windows[] = {{0, 0, 1, 1}, {5, 5, 8, 7}, {0, 0, 6, 5}, {0, 0, 9, 12}};
    for (const Bounds& window : windows) {
        for (int pattern = 0; pattern <= 8; ++pattern) {
            SCOPED_TRACE("type " + std::to_string(pattern) + ", " + std::to_string(window.width()) + " x " +
                         std::to_string(window.height()));
            EXPECT_TRUE(imagesMatch(patterns.render(pattern, PixelDepth::Float, window),
                                    test_pattern::reference(pattern, window)));
        }
    }
}

// Standard values at known pixels of an 84 x 48 window: bars 12 columns wide, rows 0 to 11
// the bottom quarter, 12 to 15 the reverse bars, 16 and up the top two thirds.
struct SpotCheck {
    const char* name;
    int pattern;
    PixelDepth depth;
    int x;
    int y;
    Pixel expected;
};

class TestPatternSpots : public ::testing::TestWithParam<SpotCheck> {};

TEST_P(TestPatternSpots, HoldsTheStandardValue)
{
    const SpotCheck& spot = GetParam();
    const Image output = PatternRenderer().render(spot.pattern, spot.depth, {0, 0, 84, 48});
    const Pixel got = pixelAt(output, spot.x, spot.y);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[c], spot.expected[c], 1e-4f) << "channel " << c;
    }
}

constexpr float k75Byte = 191.0f / 255.0f;
constexpr float k4Byte = 10.0f / 255.0f;
constexpr float k4Short = 2621.0f / 65535.0f;

const SpotCheck kSpotChecks[] = {
    {"ntsc_yellow_bar_byte", 0, PixelDepth::Byte, 18, 30, {k75Byte, k75Byte, 0.0f, 1.0f}},
    {"ntsc_yellow_bar_float", 0, PixelDepth::Float, 23, 0, {0.75f, 0.75f, 0.0f, 1.0f}},
    {"ntsc_blue_bar_float", 0, PixelDepth::Float, 83, 47, {0.0f, 0.0f, 0.75f, 1.0f}},
    {"ebu_white_bar_float", 1, PixelDepth::Float, 5, 20, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"ebu_cyan_bar_float", 1, PixelDepth::Float, 25, 20, {0.0f, 0.75f, 0.75f, 1.0f}},
    {"ebu_black_bar_float", 1, PixelDepth::Float, 74, 20, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"gradient_black_first_column", 2, PixelDepth::Float, 0, 10, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"gradient_white_last_column", 2, PixelDepth::Float, 83, 10, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"ramp_middle_step_half", 4, PixelDepth::Float, 40, 10, {0.5f, 0.5f, 0.5f, 1.0f}},
    {"smpte_top_grey_bar", 5, PixelDepth::Float, 6, 16, {0.75f, 0.75f, 0.75f, 1.0f}},
    {"smpte_reverse_blue", 5, PixelDepth::Float, 6, 15, {0.0f, 0.0f, 0.75f, 1.0f}},
    {"smpte_reverse_black", 5, PixelDepth::Float, 18, 12, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"smpte_minus_i", 5, PixelDepth::Float, 14, 11, {0.0f, 0.2456f, 0.4124f, 1.0f}},
    {"smpte_minus_i_byte", 5, PixelDepth::Byte, 0, 0, {0.0f, 63.0f / 255, 105.0f / 255, 1.0f}},
    {"smpte_pal_minus_i", 6, PixelDepth::Float, 7, 3, {0.0f, 0.2456f, 0.4124f, 1.0f}},
    {"smpte_white_patch", 5, PixelDepth::Float, 15, 0, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"smpte_plus_q", 5, PixelDepth::Float, 44, 5, {0.2536f, 0.0f, 0.4700f, 1.0f}},
    {"smpte_plus_q_byte", 5, PixelDepth::Byte, 31, 0, {65.0f / 255, 0.0f, 120.0f / 255, 1.0f}},
    {"smpte_pal_plus_q", 6, PixelDepth::Float, 40, 8, {0.2536f, 0.0f, 0.4700f, 1.0f}},
    {"smpte_black_after_plus_q", 5, PixelDepth::Float, 45, 5, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pluge_below_black_float", 5, PixelDepth::Float, 60, 5, {-0.04f, -0.04f, -0.04f, 1.0f}},
    {"pluge_below_black_half", 5, PixelDepth::Half, 63, 5, {-0.04f, -0.04f, -0.04f, 1.0f}},
    {"pluge_below_black_byte", 5, PixelDepth::Byte, 61, 5, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pluge_below_black_short", 5, PixelDepth::Short, 61, 5, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pluge_black", 5, PixelDepth::Float, 66, 5, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pluge_above_black_byte", 5, PixelDepth::Byte, 68, 5, {k4Byte, k4Byte, k4Byte, 1.0f}},
    {"pluge_above_black_short", 5, PixelDepth::Short, 71, 5, {k4Short, k4Short, k4Short, 1.0f}},
    {"smpte_black_under_blue", 5, PixelDepth::Float, 72, 5, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"smpte_pal_white_bar", 6, PixelDepth::Float, 6, 40, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"smpte_pal_reverse_white", 6, PixelDepth::Float, 80, 13, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"pluge_porches_left_porch", 3, PixelDepth::Float, 6, 24, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pluge_porches_below_black", 3, PixelDepth::Float, 7, 24, {-0.04f, -0.04f, -0.04f, 1.0f}},
    {"pluge_porches_grey", 3, PixelDepth::Float, 50, 24, {0.5f, 0.5f, 0.5f, 1.0f}},
    {"pluge_porches_white", 3, PixelDepth::Float, 76, 24, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"white_porches_right_porch", 7, PixelDepth::Float, 77, 24, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"white_porches_picture", 7, PixelDepth::Byte, 40, 24, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"yellow_porches_picture", 8, PixelDepth::Float, 7, 24, {1.0f, 1.0f, 0.0f, 1.0f}},
    {"out_of_range_opaque_black", 9, PixelDepth::Float, 40, 24, {0.0f, 0.0f, 0.0f, 1.0f}},
};

std::string spotName(const ::testing::TestParamInfo<SpotCheck>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(StandardValues, TestPatternSpots, ::testing::ValuesIn(kSpotChecks), spotName);

// Where every part of a pattern is a whole number of pixels, doubling the window turns each
// pixel into a block of four: the layout follows the window's size, not its position.
TEST(TestPatternPixels, ScalesWithTheWindow)
{
    PatternRenderer patterns;
    for (int pattern : {0, 3, kSmpteBarsNtsc, 6, 7, 8}) {
        const Image small = patterns.render(pattern, PixelDepth::Float, {0, 0, 84, 48});
        const Image large = patterns.render(pattern, PixelDepth::Float, {100, 50, 100 + 168, 50 + 96});
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE("type " + std::to_string(pattern) + ", corner " + std::to_string(corner));
            const Image scaledDown = mapPixels(small, [&large, corner](const Pixel&, int x, int y) {
                return pixelAt(large, 100 + 2 * x + corner % 2, 50 + 2 * y + corner / 2);
            });
            EXPECT_TRUE(imagesEqual(scaledDown, small));
        }
    }
}

TEST(TestPatternPixels, IsTheSameAtEveryFrameTime)
{
    PatternRenderer patterns;
    const Bounds window{0, 0, 70, 40};
    const Image first = patterns.render(kSmpteBarsNtsc, PixelDepth::Half, window, 0.0);
    ASSERT_TRUE(imagesMatch(first, test_pattern::reference(kSmpteBarsNtsc, window)));
    for (OfxTime time : {1.0, 24.5, -3.0}) {
        EXPECT_TRUE(imagesEqual(patterns.render(kSmpteBarsNtsc, PixelDepth::Half, window, time), first))
            << "time " << time;
    }
}

}  // namespace
}  // namespace vekt::testing
