// Which OpenCL form our host hands a plug-in that declares both, and that the plug-in builds
// the kernels of the form it is handed: buffers where every clip has one depth, unless the host
// is told images; images when the clips' depths differ. Pixels are the same either way
// (memory_images_pixels_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>
#include <string>

#include "host/frame_source.h"
#include "host/host.h"
#include "host/plugin.h"
#include "host/plugin_library.h"
#include "host/recording_hooks.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

// A host with these options as they are: the test support's hosts hand images by default.
struct ChoosingHost {
    explicit ChoosingHost(host::OpenCLForm form)
        : host(std::make_unique<host::Host>(host::HostOptions{
              .hooks = std::make_shared<host::RecordingHooks>(), .openCLForm = form})),
          plugin(std::make_unique<host::Plugin>(
              *host, host::PluginLibrary::open(bundlePath("vekt.Invert")), 0)),
          instance(plugin->createInstance(kOfxImageEffectContextFilter))
    {
        instance->connect("Source",
                          std::make_shared<host::StillSource>(randomImage({0, 0, 16, 8}, 5)));
    }

    // The first definition of the source the host last built for the plug-in.
    std::string builtForm()
    {
        host::RenderRequest request;
        request.window = {0, 0, 16, 8};
        const host::RenderOutcome outcome = instance->render(request);
        EXPECT_EQ(outcome.status, kOfxStatOK);
        const std::string source = host->programs().lastSource();
        return source.substr(0, source.find('\n'));
    }

    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Instance> instance;
};

const std::string kImageSource = "#define SOURCE(name) __read_only image2d_t name";
const std::string kBufferSource =
    "#define SOURCE(name) __global const uchar* name##Pixels, const int8 name##Layout";

TEST(OpenCLForms, BothDeclaredByThePlugIn)
{
    const EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    EXPECT_TRUE(effect.plugin->rendersWithOpenCLImages());
    EXPECT_TRUE(effect.plugin->rendersWithOpenCLBuffers());
}

TEST(OpenCLForms, TheHostHandsBuffersUnlessToldImages)
{
    EXPECT_EQ(ChoosingHost(host::OpenCLForm::Preferred).builtForm(), kBufferSource);
    EXPECT_EQ(ChoosingHost(host::OpenCLForm::Buffers).builtForm(), kBufferSource);
    EXPECT_EQ(ChoosingHost(host::OpenCLForm::Images).builtForm(), kImageSource);
}

TEST(OpenCLForms, ClipsOfSeveralDepthsGoAsImagesWithTheSamePixels)
{
    ChoosingHost mixed(host::OpenCLForm::Preferred);
    mixed.instance->clip("Source").setDepth(PixelDepth::Half);
    mixed.instance->clip("Output").setDepth(PixelDepth::Byte);
    EXPECT_EQ(mixed.builtForm(), kImageSource);
    ChoosingHost same(host::OpenCLForm::Preferred);
    same.instance->setDepth(PixelDepth::Byte);
    EXPECT_EQ(same.builtForm(), kBufferSource);
    host::RenderRequest request;
    request.window = {0, 0, 16, 8};
    const host::RenderOutcome fromMixed = mixed.instance->render(request);
    ASSERT_EQ(fromMixed.status, kOfxStatOK);
    EXPECT_EQ(fromMixed.output.depth(), PixelDepth::Byte);
}

// Mirror's filtered reads come from the image sampler on images and from four reads on
// buffers: within 1e-6 of each other, as two GPUs' filtering units would be.
TEST(OpenCLForms, MirrorsFilteredReadsAgreeWithinAMillionth)
{
    std::vector<host::Image> rendered;
    for (const host::OpenCLForm form : {host::OpenCLForm::Images, host::OpenCLForm::Buffers}) {
        EffectUnderTest effect = createEffect("vekt.Mirror", kOfxImageEffectContextFilter, {.openCLForm = form});
        effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage({0, 0, 61, 37}, 9)));
        effect.instance->param("Angle").setValue({33.0}, 0.0);
        host::RenderRequest request;
        request.window = {0, 0, 61, 37};
        host::RenderOutcome outcome = effect.instance->render(request);
        ASSERT_EQ(outcome.status, kOfxStatOK);
        rendered.push_back(std::move(outcome.output));
    }
    std::size_t differing = 0;
    float largest = 0.0f;
    const auto* images = reinterpret_cast<const float*>(rendered[0].pixel(0, 0));
    const auto* buffers = reinterpret_cast<const float*>(rendered[1].pixel(0, 0));
    for (std::size_t i = 0; i < 61 * 37 * 4; ++i) {
        differing += images[i] != buffers[i];
        largest = std::max(largest, std::abs(images[i] - buffers[i]));
    }
    EXPECT_LE(largest, 1e-6f) << differing << " channels differ";
}

// On buffers each image is bound as the buffer and its layout (an int8: the byte offset of the
// window's corner, the row pitch, then the left, bottom, right and top edges), then the
// parameters and the window as on images.
TEST(OpenCLForms, ABufferIsBoundWithItsLayout)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter,
                                          {.openCLForm = host::OpenCLForm::Buffers});
    effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage({0, 0, 16, 8}, 5)));
    host::RenderRequest request;
    request.window = {0, 0, 16, 8};
    const Recording recording;
    ASSERT_EQ(effect.instance->render(request).status, kOfxStatOK);
    const auto created = callsOf(ClFunction::CreateKernel, Caller::Plugin);
    ASSERT_EQ(created.size(), 1u);
    std::vector<std::size_t> sizes;
    std::vector<std::vector<std::byte>> values;
    for (const SetKernelArgArgs& argument : kernelArgs(created.front().objectAs<cl_kernel>())) {
        sizes.push_back(argument.size);
        values.push_back(argument.value.value_or(std::vector<std::byte>{}));
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 32, 8, 32, 4, 4, 4}));
    ASSERT_EQ(values.size(), 7u);
    const std::array<cl_int, 8> layout{0, 16 * 16, 0, 0, 16, 8, 0, 0};
    for (const std::size_t at : {1u, 3u}) {
        ASSERT_EQ(values[at].size(), sizeof layout);
        EXPECT_EQ(std::memcmp(values[at].data(), layout.data(), sizeof layout), 0) << "argument " << at;
    }
}

}  // namespace
}  // namespace vekt::testing
