// The OpenCL images an instance keeps between renders: a still source is uploaded once, images
// are reused while their size and depth hold, and each render still gets the right pixels.
#include <gtest/gtest.h>

#include "host/frame_source.h"
#include "host/gpu_image.h"
#include "host/gpu_image_store.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

// The result expected of the effect, worked out without OpenCL: colours are inverted and alpha is
// kept.
Image inverted(const Image& image)
{
    return mapPixels(image, [](const Pixel& p, int, int) {
        return Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]};
    });
}

// A running total over the recording, so an unchanged number after a render means that it created
// no image.
std::size_t imagesCreatedByTheHost()
{
    return callsOf(ClFunction::CreateImage).size();
}

TEST(GpuImageStore, ReusesImagesWhileTheyStillHoldTheRightPixels)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    // Different seeds make the two frames differ, so a stale image shows up as wrong pixels and
    // not only in the count.
    const Image first = randomImage({0, 0, 24, 12}, 1);
    const Image second = randomImage({0, 0, 24, 12}, 2);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(first));
    host::RenderRequest request;
    request.window = first.bounds();

    // Recording starts after the set-up, so the counts below come from the renders.
    const Recording recording;
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(first)));
    // One image for the Source clip and one for the output.
    EXPECT_EQ(imagesCreatedByTheHost(), 2u);
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(first)));
    EXPECT_EQ(imagesCreatedByTheHost(), 2u) << "the same frame and window again";

    effect.instance->connect("Source", std::make_shared<host::StillSource>(second));
    // The count alone would also hold if the new frame were never uploaded; the pixel comparison
    // rules that out.
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(second)));
    EXPECT_EQ(imagesCreatedByTheHost(), 2u) << "a new frame of the same size goes into the same image";

    // The window shrinks from 24 x 12 to 16 x 8, so neither kept image fits and the total goes
    // from 2 to 4.
    request.window = {4, 2, 20, 10};
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(host::crop(second, request.window))));
    EXPECT_EQ(imagesCreatedByTheHost(), 4u) << "a new window size needs both again";

    effect.instance->setDepth(PixelDepth::Byte);
    const Image output = effect.instance->render(request).output;
    EXPECT_EQ(output.depth(), PixelDepth::Byte);
    // The source is reduced to bytes before it is inverted, because the effect reads it at the
    // instance's depth. The expected image follows the same order.
    EXPECT_TRUE(imagesMatch(output, inverted(storedAt(host::crop(second, request.window), PixelDepth::Byte))));
}

TEST(GpuImageStore, AnInitialOutputIsAlwaysWrittenAndReadingBackIsOptional)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    const Image source = randomImage({0, 0, 8, 8}, 3);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(source));
    // Failing the Source fetch makes the render fail, and the output then has to equal the initial
    // one exactly. That image has its own seed, so it cannot be mistaken for the source.
    effect.hooks->faults.imageFetchFails = [](const std::string& clip, OfxTime) { return clip == "Source"; };
    host::RenderRequest request;
    request.window = source.bounds();
    request.initialOutput = randomImage(source.bounds(), 4);
    const host::RenderOutcome failed = effect.instance->render(request);
    EXPECT_EQ(failed.status, kOfxStatFailed);
    EXPECT_TRUE(imagesEqual(failed.output, *request.initialOutput)) << "a failed render left the output as given";

    // The same instance and request are used again, so the fault has to go before the second
    // render can succeed.
    effect.hooks->faults.imageFetchFails = nullptr;
    // The render still runs and reports its status, but the outcome carries an image of 0 bytes.
    request.readOutput = false;
    const host::RenderOutcome unread = effect.instance->render(request);
    EXPECT_EQ(unread.status, kOfxStatOK);
    EXPECT_EQ(unread.output.sizeInBytes(), 0u);
}

// An effect that fetches a clip at two times in one render gets two images, each with its frame.
TEST(GpuImageStore, AClipsSecondFrameInOneRenderDoesNotOverwriteTheFirst)
{
    // Calls the store directly: two source calls after one beginRender stand for one render
    // fetching the clip at two times.
    host::Host host;
    ASSERT_NE(host.compute(), nullptr);
    const host::ComputeContext& compute = *host.compute();
    const Bounds window{0, 0, 6, 4};
    const auto earlier = std::make_shared<const Image>(randomImage(window, 8));
    const auto later = std::make_shared<const Image>(randomImage(window, 9));
    host::GpuImageStore store;
    store.beginRender();
    const cl_mem first = store.source(compute, "Source", earlier, PixelDepth::Float, window, host.hooks());
    const cl_mem second = store.source(compute, "Source", later, PixelDepth::Float, window, host.hooks());
    ASSERT_NE(first, second);
    Image read(PixelDepth::Float, window);
    // Both frames are in place before either is read back; an upload of the second over the first
    // would show here.
    host::downloadGpuImage(compute, first, read);
    EXPECT_TRUE(imagesEqual(read, *earlier));
    host::downloadGpuImage(compute, second, read);
    EXPECT_TRUE(imagesEqual(read, *later));

    // A new render frees the clip's first image for use again. The store returns it even though
    // the second image was the one given the later frame, so what counts is the order of fetches
    // within a render, not which image last held the frame.
    store.beginRender();
    EXPECT_EQ(store.source(compute, "Source", later, PixelDepth::Float, window, host.hooks()), first)
        << "the next render uses the clip's own image again";
}

}  // namespace
}  // namespace vekt::testing
