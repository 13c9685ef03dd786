// Solid Color's kernel on the real OpenCL runtime: the colour over every pixel of the window.
#include <gtest/gtest.h>

#include "openfx/image_effect.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct SolidColorCase {
    const char* name;
    Pixel colour;
    bool setsColour;
    PixelDepth depth;
};

Image filled(Bounds window, const Pixel& colour)
{
    return mapPixels(Image(PixelDepth::Float, window), [&colour](const Pixel&, int, int) { return colour; });
}

class SolidColorPixels : public ::testing::TestWithParam<SolidColorCase> {};

// The expected image is the colour itself: any premultiplication or clamping at float depth
// shows. The normalised depths clamp it on write, as the comparison does.
TEST_P(SolidColorPixels, FillsTheWindowWithTheColourAsGiven)
{
    const SolidColorCase& tested = GetParam();
    EffectUnderTest effect = createEffect("vekt.SolidColor", kOfxImageEffectContextGenerator);
    if (tested.setsColour) {
        setParam(effect, "Color", {tested.colour[0], tested.colour[1], tested.colour[2], tested.colour[3]});
    }
    const Bounds window{21, 9, 21 + 45, 9 + 23};
    const Image output = renderAt(effect, tested.depth, window, Image());
    EXPECT_EQ(output.depth(), tested.depth);
    EXPECT_TRUE(imagesMatch(output, filled(window, tested.colour)));
}

std::vector<SolidColorCase> cases()
{
    std::vector<SolidColorCase> all;
    for (PixelDepth depth : kAllDepths) {
        all.push_back({"default_white", {1.0f, 1.0f, 1.0f, 1.0f}, false, depth});
        all.push_back({"half_alpha", {0.2f, 0.4f, 0.6f, 0.5f}, true, depth});
        all.push_back({"outside_unit_range", {1.5f, -0.25f, 0.5f, 2.0f}, true, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<SolidColorCase>& tested)
{
    return depthLabel(tested.param.depth) + "_" + tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(ColoursAndDepths, SolidColorPixels, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace vekt::testing
