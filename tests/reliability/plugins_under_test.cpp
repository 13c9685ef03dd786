/*
 * Sets up plug-in instances and tells a usable one from a broken one by what it renders. prepare
 * creates an effect and puts seeded stills on its inputs, goodFrame renders one fixed request on
 * it, and freshGoodFrame takes the same path on a new instance to give the picture to compare
 * with. The comparison means something only while both sides use the same seeds, time and window.
 */
#include "tests/reliability/plugins_under_test.h"

#include <memory>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {

namespace {

constexpr const char* kTimeSlice = "vekt.am.qrx.timeslice";

// Larger than the good frame's window on every side, so that effects reading around a pixel
// find image there.
const Bounds kSourceBounds{-6, -5, 22, 17};

}  // namespace

std::vector<PluginUnderTest> pluginsUnderTest()
{
    std::vector<PluginUnderTest> plugins;
    for (const EffectDescription& effect : effectDescriptions()) {
        plugins.push_back({effect.deliverable, effect.secondContext, true});
    }
    plugins.push_back({kTimeSlice, kOfxImageEffectContextFilter, false});
    return plugins;
}

std::string nameOfPlugin(const ::testing::TestParamInfo<PluginUnderTest>& info)
{
    return testNameOf(info.param.deliverable);
}

void connectSources(host::Instance& instance)
{
    // Each input takes the next seed from 11 up and the output takes none, so a clip gets the same
    // seed in every instance that lists its clips in the same order.
    unsigned seed = 11;
    for (const auto& clip : instance.object().clips()) {
        if (clip->isOutput()) continue;
        clip->connect(std::make_shared<host::StillSource>(randomImage(kSourceBounds, seed++)));
    }
}

EffectUnderTest prepare(const PluginUnderTest& plugin, host::HostOptions options)
{
    EffectUnderTest effect = createEffect(plugin.deliverable, plugin.context, std::move(options));
    connectSources(*effect.instance);
    return effect;
}

host::RenderRequest goodRequest()
{
    host::RenderRequest request;
    request.time = 3.0;
    // Corners, not a size: 12 by 8 pixels, with 8 source pixels to spare on the left and right.
    request.window = {2, 1, 14, 9};
    request.initialOutput = randomImage(request.window, 5);
    return request;
}

Image goodFrame(host::Instance& instance)
{
    host::RenderOutcome outcome = instance.render(goodRequest());
    // A failed render is reported but does not stop here, so the caller still gets whatever output
    // there is.
    EXPECT_EQ(outcome.status, kOfxStatOK) << "the good frame";
    return std::move(outcome.output);
}

Image freshGoodFrame(const PluginUnderTest& plugin)
{
    EffectUnderTest fresh = prepare(plugin);
    return goodFrame(*fresh.instance);
}

::testing::AssertionResult imagesAccountedFor(const host::HostCounters& counters)
{
    // Equal totals alone could hide one image released twice beside another never released.
    if (counters.imagesFetched == counters.imagesReleased && counters.imagesLeftHeld == 0 &&
        counters.unknownImageReleases == 0 && counters.fencesBroken == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << counters.imagesFetched << " images fetched, " << counters.imagesReleased
           << " released, " << counters.imagesLeftHeld << " left held, "
           << counters.unknownImageReleases << " releases of images not held, "
           << counters.fencesBroken << " images written where the render may not draw";
}

void resetParams(host::Instance& instance)
{
    for (const auto& param : instance.object().params().params()) param->resetToDefault();
}

}  // namespace vekt::testing
