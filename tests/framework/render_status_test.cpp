// Every way a render of a GPU effect can end, through Invert: what it returns, what it enqueued,
// and that every image it fetched went back to the host exactly once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

struct StatusCase {
    std::string name;
    host::Bounds window{0, 0, 32, 16};
    bool openCL = true;
    std::function<void(EffectUnderTest&)> arrange = [](EffectUnderTest&) {};
    // Faults in the plug-in's OpenCL calls: which call of which function fails.
    std::vector<std::pair<ClFunction, unsigned>> openCLFaults;
    OfxStatus status;
    std::size_t enqueued;
    int fetched;
};

// Hides the record for the render; the test puts it back so that destroy can free it.
void noRecord(EffectUnderTest& effect)
{
    effect.instance->object().properties().assign(kOfxPropInstanceData, {static_cast<void*>(nullptr)});
}

void* recordOf(EffectUnderTest& effect)
{
    return effect.instance->object().properties().getPointer(kOfxPropInstanceData);
}

std::vector<StatusCase> statusCases()
{
    const auto failFetchOf = [](std::string clip) {
        return [clip](EffectUnderTest& effect) {
            effect.hooks->faults.imageFetchFails = [clip](const std::string& fetched, OfxTime) {
                return fetched == clip;
            };
        };
    };
    const auto withholdImageOf = [](std::string clip) {
        return [clip](EffectUnderTest& effect) {
            effect.hooks->faults.openCLImageWithheld = [clip](const std::string& c) { return c == clip; };
        };
    };
    std::vector<StatusCase> cases = {
        {.name = "Rendered", .status = kOfxStatOK, .enqueued = 1, .fetched = 2},
        {.name = "ImagesInMemory", .openCL = false, .status = kOfxStatOK, .enqueued = 1, .fetched = 2},
        {.name = "NoInstanceRecord", .arrange = noRecord, .status = kOfxStatFailed, .enqueued = 0, .fetched = 0},
        {.name = "SourceFetchFails", .arrange = failFetchOf("Source"), .status = kOfxStatFailed, .enqueued = 0, .fetched = 1},
        {.name = "OutputFetchFails", .arrange = failFetchOf("Output"), .status = kOfxStatFailed, .enqueued = 0, .fetched = 1},
        {.name = "SourceWithoutOpenCLImage", .arrange = withholdImageOf("Source"), .status = kOfxStatFailed, .enqueued = 0, .fetched = 2},
        {.name = "OutputWithoutOpenCLImage", .arrange = withholdImageOf("Output"), .status = kOfxStatFailed, .enqueued = 0, .fetched = 2},
        {.name = "EnqueueFails", .openCLFaults = {{ClFunction::EnqueueNDRangeKernel, 1}}, .status = kOfxStatFailed, .enqueued = 1, .fetched = 2},
        {.name = "KernelNotCreated", .openCLFaults = {{ClFunction::CreateKernel, 1}}, .status = kOfxStatFailed, .enqueued = 0, .fetched = 2},
        {.name = "EmptyWindow", .window = {5, 5, 5, 9}, .status = kOfxStatOK, .enqueued = 1, .fetched = 2},
        {.name = "EmptyWindowWhoseEnqueueFails", .window = {5, 5, 9, 5}, .openCLFaults = {{ClFunction::EnqueueNDRangeKernel, 1}}, .status = kOfxStatOK, .enqueued = 1, .fetched = 2},
        {.name = "InvertedWindow", .window = {10, 0, 4, 8}, .status = kOfxStatFailed, .enqueued = 0, .fetched = 0},
        {.name = "WindowTooWideForAnInt", .window = {-2147483647, 0, 2147483647, 8}, .status = kOfxStatFailed, .enqueued = 0, .fetched = 0},
    };
    // Each of the five arguments failing in turn, all bound once every image is fetched: the
    // images say which form the kernels take.
    const int fetchedBefore[] = {2, 2, 2, 2, 2};
    for (unsigned argument = 0; argument < 5; ++argument) {
        cases.push_back({.name = "Argument" + std::to_string(argument) + "Fails",
                         .openCLFaults = {{ClFunction::SetKernelArg, argument + 1}},
                         .status = kOfxStatFailed,
                         .enqueued = 0,
                         .fetched = fetchedBefore[argument]});
    }
    return cases;
}

class RenderStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(RenderStatus, ReturnsItsStatusAndGivesBackEveryImageOnce)
{
    const StatusCase& tested = GetParam();
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage({0, 0, 64, 64}, 3)));
    void* const record = recordOf(effect);
    tested.arrange(effect);

    const Recording recording;
    std::vector<InjectedFault> faults;
    for (const auto& [function, nth] : tested.openCLFaults) {
        faults.push_back(InjectedFault::onNthCall(function, nth, CL_INVALID_VALUE, Caller::Plugin));
    }
    host::RenderRequest request;
    request.window = tested.window;
    request.openCL = tested.openCL;
    EXPECT_EQ(effect.instance->render(request).status, tested.status);

    EXPECT_EQ(enqueues(Caller::Plugin).size(), tested.enqueued);
    const host::HostCounters& counters = effect.hooks->counters;
    EXPECT_EQ(counters.imagesFetched, tested.fetched);
    EXPECT_EQ(counters.imagesReleased, tested.fetched);
    EXPECT_EQ(counters.imagesLeftHeld, 0);
    EXPECT_EQ(counters.unknownImageReleases, 0);
    for (const InjectedFault& fault : faults) EXPECT_EQ(fault.timesFired(), 1u) << "the fault was never reached";
    effect.instance->object().properties().assign(kOfxPropInstanceData, {record});
}

std::string caseName(const ::testing::TestParamInfo<StatusCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderStatus, ::testing::ValuesIn(statusCases()), caseName);

// Once an argument fails, nothing after it is bound and nothing is enqueued.
TEST(RenderStatus, StopsBindingAtTheFirstFailure)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage({0, 0, 8, 8}, 1)));
    const Recording recording;
    const InjectedFault fault =
        InjectedFault::onNthCall(ClFunction::SetKernelArg, 3, CL_INVALID_ARG_SIZE, Caller::Plugin);
    host::RenderRequest request;
    request.window = {0, 0, 8, 8};
    effect.instance->render(request);
    std::vector<cl_uint> indices;
    for (const Call& call : callsOf(ClFunction::SetKernelArg, Caller::Plugin)) {
        indices.push_back(call.argsAs<SetKernelArgArgs>().index);
    }
    EXPECT_EQ(indices, (std::vector<cl_uint>{0, 1, 2}));
}

// The loader answers a null kernel and a null image with an error instead of crashing, so the
// render can let the first argument tell it that no kernel was built. A null image as a kernel
// argument is another matter: the runtime accepts it and crashes when the kernel runs, so the
// render never binds one (see SourceWithoutOpenCLImage above).
TEST(OpenCLLoader, RejectsNullHandlesWithAnError)
{
    cl_mem image = nullptr;
    EXPECT_EQ(clSetKernelArg(nullptr, 0, sizeof image, &image), CL_INVALID_KERNEL);
    cl_image_format format{};
    EXPECT_EQ(clGetImageInfo(nullptr, CL_IMAGE_FORMAT, sizeof format, &format, nullptr),
              CL_INVALID_MEM_OBJECT);
}

}  // namespace
}  // namespace vekt::testing
