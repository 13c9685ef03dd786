// Pixelate's own render: the intermediate image it makes of the source's format, its two
// one-dimensional passes and their arguments, the order of all its calls, an empty window, and
// what it releases at destroy.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/effects/pixelate_expectations.h"
#include "tests/effects/pixelate_rendering.h"
#include "tests/support/trace_expectations.h"

namespace vekt::testing::pixelate {
namespace {

// Renders small windows through a traced effect and checks the recorded OpenCL calls, first one by
// one with their arguments and then as a whole sequence. The source image goes through the first
// kernel into an intermediate image, and from there through the second kernel into the output.
// Handles found in the recording, from the host's images and the created kernels, are what later
// calls are compared with. A recording is therefore opened before the render it observes, and the
// counts are asserted before any element is used.
struct PassArguments {
    cl_mem from;
    cl_mem to;
    int width;
    int height;
    float block;
};

// Each argument bound once, in order, with the size of its kind.
void expectPassArguments(cl_kernel kernel, const PassArguments& expected)
{
    const std::vector<SetKernelArgArgs> bound = kernelArgs(kernel);
    // A failed assertion here returns from this helper alone; the calling test goes on to its next
    // check.
    ASSERT_EQ(bound.size(), 5u);
    for (unsigned i = 0; i < bound.size(); ++i) EXPECT_EQ(bound[i].index, i);
    // valueAs returns an optional, and an empty one never equals a plain value, so an argument
    // that cannot be read as the type asked for fails the comparison without a separate check.
    EXPECT_EQ(bound[0].valueAs<cl_mem>(), expected.from);
    EXPECT_EQ(bound[1].valueAs<cl_mem>(), expected.to);
    EXPECT_EQ(bound[2].valueAs<int>(), expected.width);
    EXPECT_EQ(bound[3].valueAs<int>(), expected.height);
    EXPECT_EQ(bound[4].valueAs<float>(), expected.block);
}

// The host makes one OpenCL image per clip image, in fetch order: the source, then the output.
std::vector<Call> hostImages()
{
    std::vector<Call> images;
    for (const Call& call : callsOf(ClFunction::CreateImage)) {
        if (!call.fromPlugin()) images.push_back(call);
    }
    return images;
}

TEST(PixelateRender, BindsBothPassesAndEnqueuesRowsThenColumns)
{
    EffectUnderTest effect = tracedEffect();
    // The window starts away from the origin so that a width or height mixed up with an edge
    // coordinate shows: 40 x 24 is expected, not 45 x 33.
    const Bounds window{5, 9, 5 + 40, 9 + 24};
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, window), kOfxStatOK);

    const std::vector<Call> images = hostImages();
    ASSERT_EQ(images.size(), 2u);
    const cl_mem source = images[0].objectAs<cl_mem>();
    const cl_mem output = images[1].objectAs<cl_mem>();

    const std::vector<Call> infoQueries = callsOf(ClFunction::GetImageInfo, Caller::Plugin);
    ASSERT_EQ(infoQueries.size(), 1u);
    const InfoQueryArgs& query = infoQueries[0].argsAs<InfoQueryArgs>();
    EXPECT_EQ(query.object, source);
    EXPECT_EQ(query.param, static_cast<cl_uint>(CL_IMAGE_FORMAT));
    // A cl_image_format is two 4-byte values, the channel order and the data type, hence 8 bytes.
    EXPECT_EQ(query.valueSize, 8u);
    EXPECT_TRUE(query.valueGiven);
    EXPECT_FALSE(query.sizeOutGiven);

    const std::vector<Call> created = callsOf(ClFunction::CreateImage2D, Caller::Plugin);
    ASSERT_EQ(created.size(), 1u);
    const Image2DArgs& made = created[0].argsAs<Image2DArgs>();
    const cl_mem intermediate = created[0].objectAs<cl_mem>();
    EXPECT_EQ(made.context, effect.host->compute()->context());
    // The first pass writes this image and the second reads it, so it needs both kinds of access.
    EXPECT_EQ(made.flags, static_cast<cl_mem_flags>(CL_MEM_READ_WRITE));
    EXPECT_EQ(made.width, 40u);
    EXPECT_EQ(made.height, 24u);
    // OpenCL requires a row pitch of 0 when no host pointer is given.
    EXPECT_EQ(made.rowPitch, 0u);
    EXPECT_EQ(made.hostPtr, nullptr);

    // This test sets no parameter, so the render is expected to use 0.75 for both. The curve then
    // gives 68.91 blocks along the longer side, and 40 / 68.91 makes a block of about 0.58 pixels
    // in either direction.
    const Blocks blocks = blocksFor(40, 24, 1.0, 0.75, 0.75);
    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    // The intermediate image is the destination here and the source of the next pass; swapping the
    // two would read pixels that nothing has written yet.
    expectPassArguments(kernels[0], {source, intermediate, 40, 24, blocks.width});
    expectPassArguments(kernels[1], {intermediate, output, 40, 24, blocks.height});

    const std::vector<EnqueueArgs> passes = enqueues(Caller::Plugin);
    ASSERT_EQ(passes.size(), 2u);
    // One work item handles one line: 24 rows in the first pass, 40 columns in the second.
    const std::vector<std::size_t> lines[] = {{24}, {40}};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].kernel, kernels[i]);
        EXPECT_EQ(passes[i].queue, effect.host->compute()->queue());
        EXPECT_EQ(passes[i].workDim, 1u);
        EXPECT_FALSE(passes[i].offset.has_value());
        EXPECT_EQ(passes[i].global, lines[i]);
        EXPECT_FALSE(passes[i].local.has_value());
        // With no wait list and no event, nothing in these two calls makes the second pass wait
        // for the first except the queue's own order of execution.
        EXPECT_EQ(passes[i].waitEventCount, 0u);
        EXPECT_FALSE(passes[i].eventRequested);
    }

    // The release may follow the enqueues at once, because OpenCL keeps a memory object until the
    // queued commands that use it have finished.
    const std::vector<Call> releases = callsOf(ClFunction::ReleaseMemObject, Caller::Plugin);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].argsAs<HandleArgs>().handle, intermediate);
    EXPECT_TRUE(pluginMemObjectsAlive(recording).empty());
    EXPECT_TRUE(objectProblems().empty());
}

// Hosts that follow the published standard hand over the queue alone, or a null context.
TEST(PixelateRender, MakesTheIntermediateImageInTheQueuesContextWhenTheHostGivesNone)
{
    for (const host::ContextProperty context :
         {host::ContextProperty::Null, host::ContextProperty::Absent}) {
        SCOPED_TRACE(context == host::ContextProperty::Null ? "null context" : "no context");
        EffectUnderTest effect = tracedEffect({.openCLContext = context});
        const Recording recording;
        ASSERT_EQ(renderWindow(effect, {0, 0, 16, 8}), kOfxStatOK);
        const std::vector<Call> created = callsOf(ClFunction::CreateImage2D, Caller::Plugin);
        ASSERT_EQ(created.size(), 1u);
        // The host's queue belongs to this context, so the expected handle is the same as when the
        // host passes the context itself.
        EXPECT_EQ(created[0].argsAs<Image2DArgs>().context, effect.host->compute()->context());
        EXPECT_EQ(enqueues(Caller::Plugin).size(), 2u);
    }
}

// The depths given to the two clips, set apart so that a format taken from the wrong one can be
// noticed.
struct DepthPair {
    PixelDepth source;
    PixelDepth output;
};

void PrintTo(const DepthPair& tested, std::ostream* out)
{
    *out << depthLabel(tested.source) << " into " << depthLabel(tested.output);
}

class PixelateIntermediateFormat : public ::testing::TestWithParam<DepthPair> {};

TEST_P(PixelateIntermediateFormat, IsTheSourceImagesFormat)
{
    EffectUnderTest effect = tracedEffect();
    // Both depths are set before the render, since the host's images are made during it.
    effect.instance->clip("Source").setDepth(GetParam().source);
    effect.instance->clip("Output").setDepth(GetParam().output);
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, {0, 0, 12, 10}), kOfxStatOK);

    const std::vector<Call> images = hostImages();
    ASSERT_EQ(images.size(), 2u);
    const std::vector<Call> created = callsOf(ClFunction::CreateImage2D, Caller::Plugin);
    ASSERT_EQ(created.size(), 1u);
    const std::optional<cl_image_format> source = images[0].argsAs<ImageArgs>().format;
    const std::optional<cl_image_format> intermediate = created[0].argsAs<Image2DArgs>().format;
    // Both formats are optional in the recording, so they are checked before being dereferenced.
    ASSERT_TRUE(source && intermediate);
    EXPECT_EQ(intermediate->image_channel_order, source->image_channel_order);
    EXPECT_EQ(intermediate->image_channel_data_type, source->image_channel_data_type);
}

// The first four pairs would pass even if the format came from the output. The last two decide it:
// for Half into Byte the intermediate image has to be Half.
const DepthPair kDepthPairs[] = {
    {PixelDepth::Byte, PixelDepth::Byte},   {PixelDepth::Short, PixelDepth::Short},
    {PixelDepth::Half, PixelDepth::Half},   {PixelDepth::Float, PixelDepth::Float},
    {PixelDepth::Half, PixelDepth::Byte},   {PixelDepth::Byte, PixelDepth::Float},
};

// GoogleTest accepts letters, digits and underscores in a case name, so the words are joined with
// underscores here and not with the spaces PrintTo uses.
std::string depthPairName(const ::testing::TestParamInfo<DepthPair>& tested)
{
    return depthLabel(tested.param.source) + "_into_" + depthLabel(tested.param.output);
}

INSTANTIATE_TEST_SUITE_P(ClipDepths, PixelateIntermediateFormat, ::testing::ValuesIn(kDepthPairs),
                         depthPairName);

TEST(PixelateRender, MakesItsCallsInOrder)
{
    EffectUnderTest effect = tracedEffect();
    effect.host->clearTrace();
    const std::vector<std::string> start = renderPrologue();
    const std::vector<std::string> build = firstBuild({"k1726ec2a1", "k1726ec2a0"});
    const std::vector<std::string> fetches = {
        "clipGetImage Source",
        "propGetPointer OfxImageEffectPropOpenCLImage 0",
        "clipGetImage Output",
        "propGetPointer OfxImageEffectPropOpenCLImage 0",
    };
    const std::vector<std::string> passes = {
        "clGetImageInfo",
        "clCreateImage2D 30x20",
        "propGetDouble OfxImagePropPixelAspectRatio 0",
        "paramGetValueAtTime HorizontalPixelization",
        "paramGetValueAtTime VerticalPixelization",
        "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
        "clSetKernelArg 4 4",
        "clEnqueueNDRangeKernel 1 20",
        "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
        "clSetKernelArg 4 4",
        "clEnqueueNDRangeKernel 1 30",
        "clReleaseMemObject",
        "clipReleaseImage Source",
        "clipReleaseImage Output",
    };
    const auto joined = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    for (const bool first : {true, false}) {
        effect.host->clearTrace();
        {
            const OpenCLInTrace openCL(*effect.host);
            EXPECT_EQ(renderWindow(effect, {2, 3, 32, 23}), kOfxStatOK);
        }
        const std::vector<std::string> expected =
            first ? joined({start, fetches, build, passes}) : joined({start, fetches, passes});
        EXPECT_EQ(effect.host->trace(), expected)
            << (first ? "first render" : "second render, which builds nothing");
    }
}

TEST(PixelateRender, DestroyReleasesBothKernelsThenTheProgram)
{
    EffectUnderTest effect = tracedEffect();
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, {0, 0, 8, 8}), kOfxStatOK);
    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    const auto retained = callsOf(ClFunction::RetainProgram);
    ASSERT_FALSE(retained.empty()) << "the host hands out a reference to its program";
    // The recording keeps handles as pointers to const void, so the constness has to be cast away
    // before the handle is a cl_program again. The last retain is the one taken as the plug-in's
    // reference.
    const void* handedOut = retained.back().argsAs<HandleArgs>().handle;
    const auto program = static_cast<cl_program>(const_cast<void*>(handedOut));
    // The host retained the program but the plug-in releases it, as the expected list below shows,
    // so the change of owner is declared before the instance is destroyed.
    handOverToPlugin(program);
    // Destroying the instance alone leaves the host and the recording in place, so the releases it
    // causes can still be read.
    effect.instance.reset();

    std::vector<std::pair<ClFunction, const void*>> releases;
    // The render's own release of the intermediate image is also among these calls; the filter
    // keeps kernels and programs, with their handles, so that both order and identity are
    // compared.
    for (const Call& call : callsFrom(Caller::Plugin)) {
        const bool isRelease = call.function == ClFunction::ReleaseKernel ||
                               call.function == ClFunction::ReleaseProgram;
        if (isRelease) {
            releases.emplace_back(call.function, call.argsAs<HandleArgs>().handle);
        }
    }
    const std::vector<std::pair<ClFunction, const void*>> expected = {
        {ClFunction::ReleaseKernel, kernels[0]},
        {ClFunction::ReleaseKernel, kernels[1]},
        {ClFunction::ReleaseProgram, program},
    };
    EXPECT_EQ(releases, expected);
    EXPECT_TRUE(objectProblems().empty());
    for (const LiveObject& object : recording.objectsLeftAlive()) {
        // Objects the host made may rightly still be alive here, so those of the plug-in's module
        // are singled out.
        EXPECT_FALSE(isPluginModule(object.creatingModule))
            << "a plug-in object outlived its instance";
    }
}

// An empty window has nothing to draw: after the format query there is no intermediate image to
// make and no pass to run, and the render succeeds.
TEST(PixelateRender, EmptyWindowDrawsNothingAndSucceeds)
{
    for (const Bounds window : {Bounds{5, 5, 5, 20}, Bounds{5, 5, 30, 5}}) {
        SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()));
        // A new effect for each window means that the kernels are created anew, so both rounds
        // expect the same list.
        EffectUnderTest effect = tracedEffect();
        const Recording recording;
        EXPECT_EQ(renderWindow(effect, window), kOfxStatOK);
        // The kernels are created before the window's size matters, so they appear even for 0 x 15
        // and 25 x 0. No release of a memory object follows, as none was made.
        EXPECT_EQ(pluginCalls(), (std::vector<std::string>{"clCreateKernel k1726ec2a1",
                                                           "clCreateKernel k1726ec2a0",
                                                           "clGetImageInfo"}));
        // Returning early must not skip giving back the source and output images, which were
        // fetched before the window was found empty.
        EXPECT_EQ(effect.hooks->counters.imagesFetched, 2);
        EXPECT_EQ(effect.hooks->counters.imagesReleased, 2);
    }
}

}  // namespace
}  // namespace vekt::testing::pixelate
