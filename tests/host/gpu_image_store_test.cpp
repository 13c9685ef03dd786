// The OpenCL images an instance keeps between renders: a still source is uploaded once, images
// are reused while their size and depth hold, and each render still gets the right pixels.
#include <gtest/gtest.h>

#include "cl_recorder.h"
#include "frame_source.h"
#include "images.h"
#include "openfx/image_effect.h"
#include "plugins.h"

namespace vekt::testing {
namespace {

Image inverted(const Image& image)
{
    return mapPixels(image, [](const Pixel& p, int, int) {
        return Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]};
    });
}

std::size_t imagesCreatedByTheHost()
{
    return callsOf(ClFunction::CreateImage).size();
}

TEST(GpuImageStore, ReusesImagesWhileTheyStillHoldTheRightPixels)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    const Image first = randomImage({0, 0, 24, 12}, 1);
    const Image second = randomImage({0, 0, 24, 12}, 2);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(first));
    host::RenderRequest request;
    request.window = first.bounds();

    const Recording recording;
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(first)));
    EXPECT_EQ(imagesCreatedByTheHost(), 2u);
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(first)));
    EXPECT_EQ(imagesCreatedByTheHost(), 2u) << "the same frame and window again";

    effect.instance->connect("Source", std::make_shared<host::StillSource>(second));
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(second)));
    EXPECT_EQ(imagesCreatedByTheHost(), 2u) << "a new frame of the same size goes into the same image";

    request.window = {4, 2, 20, 10};
    EXPECT_TRUE(imagesMatch(effect.instance->render(request).output, inverted(host::crop(second, request.window))));
    EXPECT_EQ(imagesCreatedByTheHost(), 4u) << "a new window size needs both again";

    effect.instance->setDepth(PixelDepth::Byte);
    const Image output = effect.instance->render(request).output;
    EXPECT_EQ(output.depth(), PixelDepth::Byte);
    EXPECT_TRUE(imagesMatch(output, inverted(storedAt(host::crop(second, request.window), PixelDepth::Byte))));
}

TEST(GpuImageStore, AnInitialOutputIsAlwaysWrittenAndReadingBackIsOptional)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    const Image source = randomImage({0, 0, 8, 8}, 3);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(source));
    effect.host->faults().imageFetchFails = [](const std::string& clip, OfxTime) { return clip == "Source"; };
    host::RenderRequest request;
    request.window = source.bounds();
    request.initialOutput = randomImage(source.bounds(), 4);
    const host::RenderOutcome failed = effect.instance->render(request);
    EXPECT_EQ(failed.status, kOfxStatFailed);
    EXPECT_TRUE(imagesEqual(failed.output, *request.initialOutput)) << "a failed render left the output as given";

    effect.host->faults().imageFetchFails = nullptr;
    request.readOutput = false;
    const host::RenderOutcome unread = effect.instance->render(request);
    EXPECT_EQ(unread.status, kOfxStatOK);
    EXPECT_EQ(unread.output.sizeInBytes(), 0u);
}

}  // namespace
}  // namespace vekt::testing
