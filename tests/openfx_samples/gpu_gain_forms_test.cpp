// The standard's GPUGain sample, which takes OpenCL images and OpenCL buffers, through our host
// on each: the host hands the form it is told, the sample runs its kernel of that form, and both
// give the same pixels: red, green and blue times the gain, alpha as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/plugin_library.h"
#include "host/recording_hooks.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"

namespace vekt::testing {
namespace {

// Renders one random image through the sample twice, once for each OpenCL form, with a separate
// host, plug-in and instance each time. renderGain returns the pixels with the names of the
// kernels the plug-in created, and the test checks the names first, then the two outputs against
// each other, then one of them against the source. The window serves the source, the request and
// the loops alike; its upper ends are excluded, giving 24 by 16 pixels.
constexpr host::Bounds kWindow{0, 0, 24, 16};

// The kernel names show which path the sample took, which equal pixels alone could not.
struct GainRender {
    host::Image output;
    std::vector<std::string> kernels;
};

GainRender renderGain(host::OpenCLForm form, const host::Image& source)
{
    host::Host ourHost({.hooks = std::make_shared<host::RecordingHooks>(), .openCLForm = form});
    const std::filesystem::path bundle =
        std::filesystem::path(VEKT_OPENFX_SAMPLES) / "example-GPUGain-support.ofx.bundle";
    // Declared after the host and before the instance, so destruction runs instance, plug-in,
    // host, and none outlives what it was made from.
    host::Plugin plugin(ourHost, host::PluginLibrary::open(bundle), 0);
    std::unique_ptr<host::Instance> instance = plugin.createInstance(kOfxImageEffectContextFilter);
    instance->connect("Source", std::make_shared<host::StillSource>(source));
    instance->setDepth(host::PixelDepth::Float);
    instance->param("scale").setValue({2.0}, 0.0);
    host::RenderRequest request;
    request.window = kWindow;
    GainRender rendered;
    // Declared just before the render and kept in scope until the calls have been read below.
    const Recording recording;
    host::RenderOutcome outcome = instance->render(request);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(outcome.status, kOfxStatOK);
    rendered.output = std::move(outcome.output);
    // Asks for the plug-in's calls only, so kernels created by another caller do not enter the
    // list.
    for (const Call& call : callsOf(ClFunction::CreateKernel, Caller::Plugin)) {
        rendered.kernels.push_back(call.argsAs<CreateKernelArgs>().kernelName);
    }
    return rendered;
}

TEST(SampleGpuGainForms, RendersOnImagesAndOnBuffersWithTheSamePixels)
{
    // The range goes past 0 and 1 on both sides, so clamping on either path would show: 1.5 must
    // become 3 and -0.5 must become -1.
    const host::Image source = randomImage(kWindow, 11, -0.5f, 1.5f);
    const GainRender onImages = renderGain(host::OpenCLForm::Images, source);
    const GainRender onBuffers = renderGain(host::OpenCLForm::Buffers, source);
    EXPECT_EQ(onImages.kernels, std::vector<std::string>{"GainAdjustKernelImages"});
    EXPECT_EQ(onBuffers.kernels, std::vector<std::string>{"GainAdjustKernelBuffers"});
    ASSERT_EQ(onBuffers.output.bounds(), kWindow);
    // Once both outputs are equal, comparing the buffer output with the source covers the image
    // output too.
    EXPECT_TRUE(imagesEqual(onBuffers.output, onImages.output));
    for (int y = kWindow.y1; y < kWindow.y2; ++y) {
        for (int x = kWindow.x1; x < kWindow.x2; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(onBuffers.output.channel(x, y, c), 2.0f * source.channel(x, y, c))
                    << x << "," << y << " channel " << c;
            }
            // Alpha is compared exactly, since it is passed on and not computed.
            EXPECT_EQ(onBuffers.output.channel(x, y, 3), source.channel(x, y, 3)) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace vekt::testing
