// Pixelate's own render: the block sizes it derives, the intermediate image it makes, its two
// one-dimensional passes, the order of all its calls, and every way the render can fail.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cl_recorder.h"
#include "frame_source.h"
#include "images.h"
#include "openfx/image_effect.h"
#include "opencl_trace.h"
#include "pixelate_expectations.h"
#include "plugins.h"
#include "rendering.h"

namespace vekt::testing {
namespace {

constexpr const char* kHorizontal = "HorizontalPixelization";
constexpr const char* kVertical = "VerticalPixelization";

EffectUnderTest pixelate(host::HostOptions options = {})
{
    options.traceCalls = true;
    EffectUnderTest effect =
        createEffect("vekt.Pixelate", kOfxImageEffectContextFilter, std::move(options));
    effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage({0, 0, 8, 8}, 5)));
    return effect;
}

OfxStatus renderWindow(EffectUnderTest& effect, Bounds window)
{
    host::RenderRequest request;
    request.window = window;
    return effect.instance->render(request).status;
}

template <typename T>
std::vector<std::byte> bytesOf(const T& value)
{
    std::vector<std::byte> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

struct BoundArgument {
    unsigned index;
    std::vector<std::byte> bytes;
    bool operator==(const BoundArgument&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BoundArgument& argument)
{
    out << "{" << argument.index << ":";
    for (std::byte b : argument.bytes) out << ' ' << std::hex << std::to_integer<int>(b) << std::dec;
    return out << "}";
}

std::vector<BoundArgument> argumentsOf(cl_kernel kernel)
{
    std::vector<BoundArgument> bound;
    for (const SetKernelArgArgs& argument : kernelArgs(kernel)) {
        bound.push_back({argument.index, argument.value.value_or(std::vector<std::byte>{})});
    }
    return bound;
}

std::vector<BoundArgument> passArguments(cl_mem from, cl_mem to, int width, int height, float block)
{
    return {{0, bytesOf(from)}, {1, bytesOf(to)}, {2, bytesOf(width)}, {3, bytesOf(height)},
            {4, bytesOf(block)}};
}

// The kernels the plug-in created in this recording: the horizontal pass, then the vertical.
std::vector<cl_kernel> createdKernels()
{
    std::vector<cl_kernel> kernels;
    for (const Call& call : callsOf(ClFunction::CreateKernel, Caller::Plugin)) {
        kernels.push_back(call.objectAs<cl_kernel>());
    }
    return kernels;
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

std::vector<std::string> pluginCalls()
{
    std::vector<std::string> calls;
    for (const Call& call : callsFrom(Caller::Plugin)) calls.push_back(describeCall(call));
    return calls;
}

std::vector<LiveObject> pluginMemObjectsAlive(const Recording& recording)
{
    std::vector<LiveObject> alive;
    for (const LiveObject& object : recording.objectsLeftAlive()) {
        if (object.kind == ObjectKind::MemObject && isPluginModule(object.creatingModule)) {
            alive.push_back(object);
        }
    }
    return alive;
}

std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The Part's worked examples of the block sizes.
struct BlockCase {
    std::string name;
    Bounds window;
    double pixelAspect;
    double horizontal;
    double vertical;
    // The sizes as the worked examples round them.
    double roughWidth;
    double roughHeight;
};

void PrintTo(const BlockCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class PixelateBlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PixelateBlockSizes, AreTheCurvesValuesNarrowedToFloat)
{
    const BlockCase& tested = GetParam();
    EffectUnderTest effect = pixelate();
    setParam(effect, kHorizontal, {tested.horizontal});
    setParam(effect, kVertical, {tested.vertical});
    effect.instance->setOutputPixelAspectRatio(tested.pixelAspect);
    effect.instance->setDepth(PixelDepth::Byte);
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, tested.window), kOfxStatOK);

    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    const auto horizontal = kernelArgs(kernels[0]);
    const auto vertical = kernelArgs(kernels[1]);
    ASSERT_EQ(horizontal.size(), 5u);
    ASSERT_EQ(vertical.size(), 5u);
    const std::optional<float> width = horizontal[4].valueAs<float>();
    const std::optional<float> height = vertical[4].valueAs<float>();
    ASSERT_TRUE(width && height) << "block sizes are bound as 4-byte floats";

    const pixelate::Blocks expected =
        pixelate::blocksFor(tested.window.width(), tested.window.height(), tested.pixelAspect,
                            tested.horizontal, tested.vertical);
    EXPECT_EQ(bitsOf(*width), bitsOf(expected.width)) << *width << " for " << expected.width;
    EXPECT_EQ(bitsOf(*height), bitsOf(expected.height)) << *height << " for " << expected.height;
    EXPECT_NEAR(*width, tested.roughWidth, 5e-4 * tested.roughWidth);
    EXPECT_NEAR(*height, tested.roughHeight, 5e-4 * tested.roughHeight);
}

const BlockCase kBlockCases[] = {
    {"Landscape", {0, 0, 1920, 1080}, 1.0, 0.75, 0.75, 27.862, 27.862},
    {"Portrait", {0, 0, 1080, 1920}, 1.0, 0.75, 0.75, 27.862, 27.862},
    {"CoarsestIsOneBlockAcrossTheLongerSide", {0, 0, 1920, 1080}, 1.0, 1.0, 1.0, 1920.0, 1920.0},
    {"FinestIsSmallerThanAPixel", {0, 0, 1920, 1080}, 1.0, 0.0, 0.0, 0.215, 0.215},
    {"NonSquarePixels", {0, 0, 720, 480}, 0.9, 0.75, 0.75, 10.448, 9.404},
    // 1920 / (902.76 + 1) and 1080 / ((900.52 + 1) / (1920 / 1080)).
    {"JustBelowTheBranchAndOnIt", {0, 0, 1920, 1080}, 1.0, 0.0999, 0.1, 2.1245, 2.1297},
    {"WindowOffTheOrigin", {10, 20, 110, 70}, 2.0, 0.3, 0.6, 0.20790, 1.32031},
};

std::string blockCaseName(const ::testing::TestParamInfo<BlockCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PixelateBlockSizes, ::testing::ValuesIn(kBlockCases),
                         blockCaseName);

// The curve the expectations are computed with, at the Part's values.
TEST(PixelateBlockCount, FollowsTheGivenCurve)
{
    EXPECT_DOUBLE_EQ(pixelate::blockCount(0.0), 8930.0);
    EXPECT_NEAR(pixelate::blockCount(0.0999), 902.76, 0.005);
    EXPECT_NEAR(pixelate::blockCount(0.1), 900.52, 0.005);
    EXPECT_NEAR(pixelate::blockCount(0.5), 230.94, 0.005);
    EXPECT_NEAR(pixelate::blockCount(0.75), 67.91, 0.005);
    EXPECT_NEAR(pixelate::blockCount(1.0), 0.0, 1e-9);
}

TEST(PixelateRender, BindsBothPassesAndEnqueuesRowsThenColumns)
{
    EffectUnderTest effect = pixelate();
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
    EXPECT_EQ(query.valueSize, 8u);
    EXPECT_TRUE(query.valueGiven);
    EXPECT_FALSE(query.sizeOutGiven);

    const std::vector<Call> created = callsOf(ClFunction::CreateImage2D, Caller::Plugin);
    ASSERT_EQ(created.size(), 1u);
    const Image2DArgs& made = created[0].argsAs<Image2DArgs>();
    const cl_mem intermediate = created[0].objectAs<cl_mem>();
    EXPECT_EQ(made.context, effect.host->compute()->context());
    EXPECT_EQ(made.flags, static_cast<cl_mem_flags>(CL_MEM_READ_WRITE));
    EXPECT_EQ(made.width, 40u);
    EXPECT_EQ(made.height, 24u);
    EXPECT_EQ(made.rowPitch, 0u);
    EXPECT_EQ(made.hostPtr, nullptr);

    const pixelate::Blocks blocks = pixelate::blocksFor(40, 24, 1.0, 0.75, 0.75);
    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(argumentsOf(kernels[0]), passArguments(source, intermediate, 40, 24, blocks.width));
    EXPECT_EQ(argumentsOf(kernels[1]), passArguments(intermediate, output, 40, 24, blocks.height));

    const std::vector<EnqueueArgs> passes = enqueues(Caller::Plugin);
    ASSERT_EQ(passes.size(), 2u);
    const std::vector<std::size_t> lines[] = {{24}, {40}};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].kernel, kernels[i]);
        EXPECT_EQ(passes[i].queue, effect.host->compute()->queue());
        EXPECT_EQ(passes[i].workDim, 1u);
        EXPECT_FALSE(passes[i].offset.has_value());
        EXPECT_EQ(passes[i].global, lines[i]);
        EXPECT_FALSE(passes[i].local.has_value());
        EXPECT_EQ(passes[i].waitEventCount, 0u);
        EXPECT_FALSE(passes[i].eventRequested);
    }

    const std::vector<Call> releases = callsOf(ClFunction::ReleaseMemObject, Caller::Plugin);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].argsAs<HandleArgs>().handle, intermediate);
    EXPECT_TRUE(pluginMemObjectsAlive(recording).empty());
    EXPECT_TRUE(objectProblems().empty());
}

TEST(PixelateRender, MakesTheIntermediateImageInTheQueuesContextWhenTheHostPassesNone)
{
    EffectUnderTest effect = pixelate({.passOpenCLContext = false});
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, {0, 0, 16, 8}), kOfxStatOK);
    const std::vector<Call> created = callsOf(ClFunction::CreateImage2D, Caller::Plugin);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].argsAs<Image2DArgs>().context, effect.host->compute()->context());
    EXPECT_EQ(enqueues(Caller::Plugin).size(), 2u);
}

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
    EffectUnderTest effect = pixelate();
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
    ASSERT_TRUE(source && intermediate);
    EXPECT_EQ(intermediate->image_channel_order, source->image_channel_order);
    EXPECT_EQ(intermediate->image_channel_data_type, source->image_channel_data_type);
}

const DepthPair kDepthPairs[] = {
    {PixelDepth::Byte, PixelDepth::Byte},   {PixelDepth::Short, PixelDepth::Short},
    {PixelDepth::Half, PixelDepth::Half},   {PixelDepth::Float, PixelDepth::Float},
    {PixelDepth::Half, PixelDepth::Byte},   {PixelDepth::Byte, PixelDepth::Float},
};

std::string depthPairName(const ::testing::TestParamInfo<DepthPair>& tested)
{
    return depthLabel(tested.param.source) + "_into_" + depthLabel(tested.param.output);
}

INSTANTIATE_TEST_SUITE_P(ClipDepths, PixelateIntermediateFormat, ::testing::ValuesIn(kDepthPairs),
                         depthPairName);

TEST(PixelateRender, MakesItsCallsInOrder)
{
    EffectUnderTest effect = pixelate();
    effect.host->clearTrace();
    const std::vector<std::string> start = {
        "propGetDouble OfxPropTime 0",
        "propGetIntN OfxImageEffectPropRenderWindow 4",
        "propGetInt OfxImageEffectPropOpenCLEnabled 0",
        "propGetPointer OfxImageEffectPropOpenCLContext 0",
        "propGetPointer OfxImageEffectPropOpenCLCommandQueue 0",
        "getPropertySet",
        "propGetPointer OfxPropInstanceData 0",
    };
    const std::vector<std::string> build = {
        "fetchSuite OfxOpenCLProgramSuite 1",
        "compileProgram",
        "clCreateKernel k1726ec2a1",
        "clCreateKernel k1726ec2a0",
    };
    const std::vector<std::string> passes = {
        "clipGetImage Source",
        "propGetPointer OfxImageEffectPropOpenCLImage 0",
        "clipGetImage Output",
        "propGetPointer OfxImageEffectPropOpenCLImage 0",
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
        EXPECT_EQ(effect.host->trace(), first ? joined({start, build, passes}) : joined({start, passes}))
            << (first ? "first render" : "second render, which builds nothing");
    }
}

TEST(PixelateRender, DestroyReleasesBothKernelsThenTheProgram)
{
    EffectUnderTest effect = pixelate();
    const Recording recording;
    ASSERT_EQ(renderWindow(effect, {0, 0, 8, 8}), kOfxStatOK);
    const std::vector<cl_kernel> kernels = createdKernels();
    ASSERT_EQ(kernels.size(), 2u);
    const auto retained = callsOf(ClFunction::RetainProgram);
    ASSERT_FALSE(retained.empty()) << "the host hands out a reference to its program";
    const auto program = static_cast<cl_program>(const_cast<void*>(retained.back().argsAs<HandleArgs>().handle));
    handOverToPlugin(program);
    effect.instance.reset();

    std::vector<std::pair<ClFunction, const void*>> releases;
    for (const Call& call : callsFrom(Caller::Plugin)) {
        if (call.function == ClFunction::ReleaseKernel || call.function == ClFunction::ReleaseProgram) {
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
        EXPECT_FALSE(isPluginModule(object.creatingModule)) << "a plug-in object outlived its instance";
    }
}

// An empty window has nothing to draw: after the format query there is no intermediate image to
// make and no pass to run, and the render succeeds.
TEST(PixelateRender, EmptyWindowDrawsNothingAndSucceeds)
{
    for (const Bounds window : {Bounds{5, 5, 5, 20}, Bounds{5, 5, 30, 5}}) {
        SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()));
        EffectUnderTest effect = pixelate();
        const Recording recording;
        EXPECT_EQ(renderWindow(effect, window), kOfxStatOK);
        EXPECT_EQ(pluginCalls(), (std::vector<std::string>{"clCreateKernel k1726ec2a1",
                                                           "clCreateKernel k1726ec2a0",
                                                           "clGetImageInfo"}));
        EXPECT_EQ(effect.host->counters().imagesFetched, 2);
        EXPECT_EQ(effect.host->counters().imagesReleased, 2);
    }
}

// The plug-in's OpenCL calls in a first render of a 24 x 16 window that succeeds.
const std::vector<std::string> kCallsOfARender = {
    "clCreateKernel k1726ec2a1", "clCreateKernel k1726ec2a0", "clGetImageInfo",
    "clCreateImage2D 24x16",
    "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
    "clSetKernelArg 4 4", "clEnqueueNDRangeKernel 1 16",
    "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
    "clSetKernelArg 4 4", "clEnqueueNDRangeKernel 1 24",
    "clReleaseMemObject",
};
constexpr std::size_t kIntermediateImageMade = 3;

// The calls of a render whose call at `failing` fails: those up to it, then the release of the
// intermediate image if it was made.
std::vector<std::string> failingAt(std::size_t failing)
{
    std::vector<std::string> calls(kCallsOfARender.begin(), kCallsOfARender.begin() + failing + 1);
    calls.back() += " failed";
    if (failing > kIntermediateImageMade) calls.push_back("clReleaseMemObject");
    return calls;
}

std::vector<std::string> withoutKernels(std::vector<std::string> calls)
{
    std::erase_if(calls, [](const std::string& call) { return call.starts_with("clCreateKernel"); });
    return calls;
}

struct OpenCLFault {
    ClFunction function;
    unsigned nth;
};

struct FailureCase {
    std::string name;
    std::optional<OpenCLFault> fault;
    std::string clipThatCannotBeFetched;
    bool withoutProgramSuite = false;
    bool buildFails = false;
    std::vector<std::string> calls;
    int imagesFetched = 2;
};

void PrintTo(const FailureCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class PixelateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PixelateFailure, FailsHavingReleasedEverythingOnce)
{
    const FailureCase& tested = GetParam();
    host::HostOptions options;
    if (tested.withoutProgramSuite) options.withheldSuites = {"OfxOpenCLProgramSuite"};
    EffectUnderTest effect = pixelate(std::move(options));
    if (tested.buildFails) effect.host->faults().programBuildFails = [] { return true; };
    if (!tested.clipThatCannotBeFetched.empty()) {
        effect.host->faults().imageFetchFails = [&tested](const std::string& clip, OfxTime) {
            return clip == tested.clipThatCannotBeFetched;
        };
    }
    const Recording recording;
    std::optional<InjectedFault> fault;
    if (tested.fault) {
        fault.emplace(InjectedFault::onNthCall(tested.fault->function, tested.fault->nth,
                                               CL_OUT_OF_RESOURCES, Caller::Plugin));
    }

    EXPECT_EQ(renderWindow(effect, {3, 4, 27, 20}), kOfxStatFailed);
    EXPECT_EQ(pluginCalls(), tested.calls);
    EXPECT_TRUE(pluginMemObjectsAlive(recording).empty()) << "the intermediate image outlived the render";
    EXPECT_TRUE(objectProblems().empty());
    const host::HostCounters& counters = effect.host->counters();
    EXPECT_EQ(counters.imagesFetched, tested.imagesFetched);
    EXPECT_EQ(counters.imagesReleased, tested.imagesFetched);
    EXPECT_EQ(counters.imagesLeftHeld, 0);
    EXPECT_EQ(counters.unknownImageReleases, 0);
}

std::vector<FailureCase> failureCases()
{
    std::vector<FailureCase> cases = {
        {.name = "FormatQuery", .fault = OpenCLFault{ClFunction::GetImageInfo, 1}, .calls = failingAt(2)},
        {.name = "IntermediateImage", .fault = OpenCLFault{ClFunction::CreateImage2D, 1}, .calls = failingAt(3)},
        {.name = "HorizontalEnqueue", .fault = OpenCLFault{ClFunction::EnqueueNDRangeKernel, 1}, .calls = failingAt(9)},
        {.name = "VerticalEnqueue", .fault = OpenCLFault{ClFunction::EnqueueNDRangeKernel, 2}, .calls = failingAt(15)},
    };
    for (unsigned argument = 0; argument < 5; ++argument) {
        cases.push_back({.name = "HorizontalArgument" + std::to_string(argument),
                         .fault = OpenCLFault{ClFunction::SetKernelArg, argument + 1},
                         .calls = failingAt(4 + argument)});
        cases.push_back({.name = "VerticalArgument" + std::to_string(argument),
                         .fault = OpenCLFault{ClFunction::SetKernelArg, argument + 6},
                         .calls = failingAt(10 + argument)});
    }
    // A missing source leaves nothing to query; a missing output, nothing to bind the vertical
    // pass's result to, so its second argument is refused before it reaches OpenCL.
    cases.push_back({.name = "SourceFetch", .clipThatCannotBeFetched = "Source", .calls = failingAt(2), .imagesFetched = 1});
    std::vector<std::string> noOutput(kCallsOfARender.begin(), kCallsOfARender.begin() + 11);
    noOutput.push_back("clReleaseMemObject");
    cases.push_back({.name = "OutputFetch", .clipThatCannotBeFetched = "Output", .calls = noOutput, .imagesFetched = 1});
    // Without a program both kernels are null: the first argument fails.
    cases.push_back({.name = "NoProgramSuite", .withoutProgramSuite = true, .calls = withoutKernels(failingAt(4))});
    cases.push_back({.name = "ProgramBuild", .buildFails = true, .calls = withoutKernels(failingAt(4))});
    return cases;
}

std::string failureName(const ::testing::TestParamInfo<FailureCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryRung, PixelateFailure, ::testing::ValuesIn(failureCases()), failureName);

}  // namespace
}  // namespace vekt::testing
