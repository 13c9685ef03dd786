// Host input that no host should send but some may, for every plug-in: render windows empty,
// of one pixel, inverted, beyond an int, beyond the host's means and beyond the device's
// images; parameter values not a number, infinite or far out of range, and choices outside
// their options. No render may crash, hang or touch memory it should not, each must end with
// the status the window calls for and give every image back, and the instance must render the
// good frame as a fresh one does afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "openfx/image_effect.h"
#include "tests/reliability/hostile_values.h"
#include "tests/reliability/plugins_under_test.h"

namespace vekt::testing {
namespace {

struct WindowCase {
    std::string name;
    host::Bounds window;
    // The status of a GPU effect, and that of Time Slice, which draws into host memory.
    OfxStatus onTheDevice;
    OfxStatus onTheCpu;
    // Failed before any image is handed out.
    bool failsAtOnce = false;
};

constexpr OfxStatus kOK = kOfxStatOK;
constexpr OfxStatus kFailed = kOfxStatFailed;

// An empty window has nothing to draw. A host has no pixels to give for it either, so an effect
// that draws into host memory finds no image.
const WindowCase kWindows[] = {
    {"EmptyWidth", {5, 5, 5, 9}, kOK, kFailed},
    {"EmptyHeight", {5, 5, 9, 5}, kOK, kFailed},
    {"EmptyAtTheOrigin", {0, 0, 0, 0}, kOK, kFailed},
    {"OnePixel", {0, 0, 1, 1}, kOK, kOK},
    {"OnePixelFarFromTheOrigin", {-100000, 70000, -99999, 70001}, kOK, kOK},
    {"OneRowAsWideAsTheDeviceAllows", {0, 0, 16384, 1}, kOK, kOK},
    {"OneColumnAsTallAsTheDeviceAllows", {0, 0, 1, 16384}, kOK, kOK},
    {"InvertedWidth", {10, 0, 4, 8}, kFailed, kFailed, true},
    {"InvertedHeight", {0, 8, 4, 0}, kFailed, kFailed, true},
    {"WiderThanAnInt", {-2147483647, 0, 2147483647, 8}, kFailed, kFailed, true},
    {"TheWholeIntPlane", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kFailed, kFailed, true},
    {"InvertedAcrossTheIntRange", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, kFailed, kFailed, true},
    {"BeyondTheHostsMeans", {0, 0, 65536, 65536}, kFailed, kFailed},
    {"WiderThanTheDevicesImages", {0, 0, 20000, 1}, kFailed, kOK},
};

bool asksForImages(const std::vector<std::string>& trace)
{
    for (const std::string& call : trace) {
        if (call.starts_with("clipGetImage")) return true;
    }
    return false;
}

class HostileInput : public ::testing::TestWithParam<PluginUnderTest> {};

TEST_P(HostileInput, WindowsOfEveryShapeEndAsTheyShould)
{
    const PluginUnderTest& tested = GetParam();
    const Image good = freshGoodFrame(tested);
    EffectUnderTest effect = prepare(tested, {.traceCalls = true});
    for (const WindowCase& window : kWindows) {
        SCOPED_TRACE(window.name);
        effect.host->clearTrace();
        effect.hooks->counters.imagesFetched = 0;
        effect.hooks->counters.imagesReleased = 0;
        host::RenderRequest request;
        request.window = window.window;
        request.readOutput = false;
        const OfxStatus status = effect.instance->render(request).status;

        EXPECT_EQ(status, tested.openCL ? window.onTheDevice : window.onTheCpu);
        if (window.failsAtOnce) {
            EXPECT_EQ(effect.hooks->counters.imagesFetched, 0);
            // Time Slice asks for its output image, which a host cannot have for such a window.
            if (tested.openCL) {
                EXPECT_FALSE(asksForImages(effect.host->trace()));
            }
        }
        EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
        EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good))
            << "after the window " << window.name;
    }
}

TEST_P(HostileInput, ParameterValuesOutOfEveryRangeRenderAndLeaveNoTrace)
{
    const PluginUnderTest& tested = GetParam();
    const Image good = freshGoodFrame(tested);
    EffectUnderTest effect = prepare(tested);
    const std::vector<HostileSetting> settings =
        hostileSettings(effect.instance->object().params());
    ASSERT_FALSE(settings.empty());
    for (const HostileSetting& setting : settings) {
        SCOPED_TRACE(setting.label);
        effect.instance->param(setting.param).setValue(setting.value, 0.0);
        EXPECT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
        resetParams(*effect.instance);
        EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good));
    }
    // Every parameter out of range at once.
    for (const HostileSetting& setting : settings)
        effect.instance->param(setting.param).setValue(setting.value, 0.0);
    EXPECT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
    resetParams(*effect.instance);
    EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good));
}

INSTANTIATE_TEST_SUITE_P(Plugins, HostileInput, ::testing::ValuesIn(pluginsUnderTest()),
                         nameOfPlugin);

}  // namespace
}  // namespace vekt::testing
