// Images in memory that do not lie as a device image does (rows stored top down, or a window
// reaching past the image) go through a staging buffer on their way to the plug-in's own
// device. The buffer is kept with the device's images and reused while the size holds: frames
// after the first allocate no more for it than frames that need none, and a reused buffer
// shows nothing of the window staged in it before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability/large_allocations.h"
#include "tests/reliability/plugins_under_test.h"

namespace vekt::testing {
namespace {

// All of one size, so that each may reuse the buffer the one before it staged: inside the
// sources, reaching past their top right, and past their bottom left.
const std::vector<Bounds> kWindows = {
    {0, 0, 16, 12},
    {14, 10, 30, 22},
    {-12, -9, 4, 3},
    {0, 0, 16, 12},
};

const std::vector<PluginUnderTest> kStaged = {
    {"vekt.Invert", "OfxImageEffectContextFilter"},
    // Two sources staged one after the other in one render.
    {"vekt.LinearWipe", "OfxImageEffectContextTransition"},
};

host::RenderRequest requestOver(const Bounds& window)
{
    host::RenderRequest request;
    request.time = goodRequest().time;
    request.window = window;
    return request;
}

// One host at a time: a plug-in library talks to the host that loaded it last.
std::vector<Image> renderEach(const PluginUnderTest& plugin, const host::HostOptions& options)
{
    EffectUnderTest effect = prepare(plugin, options);
    effect.instance->setDepth(PixelDepth::Float);
    std::vector<Image> outputs;
    for (const Bounds& window : kWindows) {
        host::RenderOutcome outcome = effect.instance->render(requestOver(window));
        EXPECT_EQ(outcome.status, kOfxStatOK);
        outputs.push_back(std::move(outcome.output));
    }
    return outputs;
}

TEST(StagingBuffer, AReusedBufferShowsNothingOfTheWindowBefore)
{
    for (const PluginUnderTest& plugin : kStaged) {
        SCOPED_TRACE(plugin.deliverable);
        const std::vector<Image> onHostImages = renderEach(plugin, {});
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(topDown ? "rows top down" : "rows bottom up");
            const std::vector<Image> inMemory = renderEach(
                plugin,
                {.openCLDevice = false, .topDownCpuImages = topDown, .offersOpenCL = false});
            ASSERT_EQ(inMemory.size(), onHostImages.size());
            for (std::size_t i = 0; i < inMemory.size(); ++i) {
                SCOPED_TRACE("window " + std::to_string(i));
                EXPECT_TRUE(imagesEqual(inMemory[i], onHostImages[i]));
            }
        }
    }
}

// The host's own allocations are the same for either window; only the plug-in's staging
// could tell them apart.
TEST(StagingBuffer, FramesAfterTheFirstAllocateNoneForIt)
{
    if (!LargeAllocations::available()) {
        GTEST_SKIP() << "the sanitizer's allocator stands in front of the count";
    }
    constexpr int kFrames = 4;
    const Bounds inside = kWindows[0];
    const Bounds reachingPast = kWindows[1];
    // A float RGBA window's bytes: what its staging buffer holds.
    const std::size_t windowBytes =
        static_cast<std::size_t>(inside.width()) * static_cast<std::size_t>(inside.height()) * 16;
    for (const PluginUnderTest& plugin : kStaged) {
        SCOPED_TRACE(plugin.deliverable);
        EffectUnderTest effect = prepare(plugin, {.openCLDevice = false, .offersOpenCL = false});
        effect.instance->setDepth(PixelDepth::Float);
        const auto allocationsOver = [&](const Bounds& window) {
            // The first frame of the size makes the device images and the buffer.
            EXPECT_EQ(effect.instance->render(requestOver(window)).status, kOfxStatOK);
            const LargeAllocations counted(windowBytes);
            for (int frame = 0; frame < kFrames; ++frame) {
                EXPECT_EQ(effect.instance->render(requestOver(window)).status, kOfxStatOK);
            }
            return counted.count();
        };
        const std::size_t unstaged = allocationsOver(inside);
        const std::size_t staged = allocationsOver(reachingPast);
        EXPECT_EQ(staged, unstaged) << "over " << kFrames << " frames";
    }
}

}  // namespace
}  // namespace vekt::testing
