// How every single-kernel GPU effect renders, checked against its description: the kernels it
// creates, the exact arguments it binds, the one enqueue over the window, and the order of all
// its calls to the host and to OpenCL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/opencl_trace.h"
#include "tests/support/plugins.h"
#include "tests/support/trace_expectations.h"

namespace vekt::testing {
namespace {

// Renders an effect through the host while its OpenCL calls are watched, and compares them with
// what the description calls for. prepared() and requestFor() draw on the same ArgumentCase, which
// also holds the expected arguments. A Recording keeps calls as data, for checking values, objects
// and releases; OpenCLInTrace writes them among the host's own trace lines, for checking the order
// between the two. Either has to exist before the render it is to observe. Arguments are compared
// as index, size and raw bytes, the form in which OpenCL receives them.
struct BoundArgument {
    unsigned index;
    std::size_t size;
    std::vector<std::byte> bytes;
    bool operator==(const BoundArgument&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BoundArgument& argument)
{
    out << "{" << argument.index << ", " << argument.size << " bytes:";
    // std::byte has no stream output, hence the conversion to int. Decimal is restored after each
    // byte so that later numbers print normally: a float 1.0 at index 3 shows on a little-endian
    // machine as "{3, 4 bytes: 0 0 80 3f}".
    for (std::byte b : argument.bytes) out << ' ' << std::hex << std::to_integer<int>(b) << std::dec;
    return out << "}";
}

// Copies the object representation, so T must be trivially copyable. For a cl_mem this gives the
// bytes of the handle itself, not of the image behind it.
template <typename T>
std::vector<std::byte> bytesOf(const T& value)
{
    std::vector<std::byte> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class EffectRender : public ::testing::TestWithParam<EffectDescription> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests below may assume one
        // enqueue per render.
        if (GetParam().ownRender) GTEST_SKIP() << "renders with passes of its own";
    }

    // Tracing is on from creation, so the trace already holds the setup calls when this returns; a
    // test that compares the trace has to clear it first.
    EffectUnderTest prepared(const ArgumentCase& setup)
    {
        const EffectDescription& effect = GetParam();
        EffectUnderTest tested =
            createEffect(effect.deliverable, effect.secondContext, {.traceCalls = true});
        for (const std::string& clip : effect.clips) {
            if (clip == kOfxImageEffectOutputClipName) continue;
            // The arguments do not depend on the pixels, so a blank frame will do.
            tested.instance->connect(clip, std::make_shared<host::StillSource>(Image(PixelDepth::Float, setup.window)));
        }
        for (const auto& [name, value] : setup.settings) tested.instance->param(name).setValue(value, 0.0);
        for (const KeySetting& key : setup.keys) {
            tested.instance->param(key.param).setValueAtTime(key.time, key.value);
        }
        tested.instance->setOutputPixelAspectRatio(setup.pixelAspectRatio);
        return tested;
    }

    // Only time and window come from the case; the other fields keep their defaults.
    static host::RenderRequest requestFor(const ArgumentCase& setup)
    {
        host::RenderRequest request;
        request.time = setup.time;
        request.window = setup.window;
        return request;
    }
};

TEST_P(EffectRender, BindsExactlyTheDescribedArguments)
{
    const EffectDescription& effect = GetParam();
    for (const ArgumentCase& setup : effect.argumentCases) {
        SCOPED_TRACE(setup.name);
        // Each case needs a new effect: a second render on one context reuses its kernels, and the
        // CreateKernel calls looked up below would not be recorded.
        EffectUnderTest tested = prepared(setup);
        const Recording recording;
        const host::RenderOutcome outcome = tested.instance->render(requestFor(setup));
        EXPECT_EQ(outcome.status, kOfxStatOK);

        // The host creates one OpenCL image per clip image, in the order they are fetched.
        std::vector<BoundArgument> expected;
        // No caller is given, because these images are created by the host and not by the plug-in.
        const auto images = callsOf(ClFunction::CreateImage);
        ASSERT_EQ(images.size(), effect.clips.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Clip i belongs at argument i, so two clips take 0 and 1 and the described arguments
            // come after them. The expected bytes are the very handles the host created in this
            // render.
            expected.push_back({static_cast<unsigned>(i), sizeof(cl_mem), bytesOf(images[i].objectAs<cl_mem>())});
        }
        for (const ArgumentExpectation& argument : setup.arguments) {
            expected.push_back({argument.index, argument.bytes.size(), argument.bytes});
        }

        const auto kernels = callsOf(ClFunction::CreateKernel, Caller::Plugin);
        ASSERT_EQ(kernels.size(), effect.kernels.size());
        std::vector<BoundArgument> bound;
        for (const SetKernelArgArgs& argument : kernelArgs(kernels.front().objectAs<cl_kernel>())) {
            // An argument recorded without a value becomes an empty byte list, so it cannot match
            // a described argument that has bytes.
            bound.push_back({argument.index, argument.size, argument.value.value_or(std::vector<std::byte>{})});
        }
        // The lists are in binding order, so an argument set twice or out of turn fails even if
        // the kernel would end up with the right values.
        EXPECT_EQ(bound, expected);

        const auto enqueued = enqueues(Caller::Plugin);
        ASSERT_EQ(enqueued.size(), 1u);
        const EnqueueArgs& enqueue = enqueued.front();
        // Ties the enqueue to the kernel whose arguments were just checked.
        EXPECT_EQ(enqueue.kernel, kernels.front().objectAs<cl_kernel>());
        EXPECT_EQ(enqueue.workDim, 2u);
        // With no offset the work-item ids start at 0 even when the window does not, and with no
        // local size the runtime chooses the groups. No events are passed either way.
        EXPECT_FALSE(enqueue.offset.has_value());
        EXPECT_EQ(enqueue.global, setup.globalSize);
        EXPECT_FALSE(enqueue.local.has_value());
        EXPECT_EQ(enqueue.waitEventCount, 0u);
        EXPECT_FALSE(enqueue.eventRequested);
        EXPECT_EQ(enqueue.queue, tested.host->compute()->queue());
    }
}

TEST_P(EffectRender, CreatesItsKernelsInOrderFromTheHostsProgram)
{
    const EffectDescription& effect = GetParam();
    const ArgumentCase& setup = effect.argumentCases.front();
    EffectUnderTest tested = prepared(setup);
    const Recording recording;
    tested.instance->render(requestFor(setup));
    std::vector<std::string> created;
    for (const Call& call : callsOf(ClFunction::CreateKernel, Caller::Plugin)) {
        created.push_back(call.argsAs<CreateKernelArgs>().kernelName);
    }
    EXPECT_EQ(created, effect.kernels);
    // However many kernels the effect has, the host is asked for its program once.
    EXPECT_EQ(tested.host->programs().requests(), 1);
}

// Every call of a first render, in order: the render's arguments, the record, each clip image
// fetched (whose kind says which form to build), the build, then each clip image bound, each parameter read and bound, the window size and derived values
// bound, one enqueue, and the images given back.
std::vector<std::string> expectedFirstRender(const EffectDescription& effect, const ArgumentCase& setup)
{
    std::vector<std::string> trace = renderPrologue();
    for (const std::string& clip : effect.clips) {
        trace.push_back("clipGetImage " + clip);
        trace.push_back("propGetPointer OfxImageEffectPropOpenCLImage 0");
    }
    for (const std::string& call : firstBuild(effect.kernels)) trace.push_back(call);
    for (std::size_t i = 0; i < effect.clips.size(); ++i) {
        // The size is that of a cl_mem handle, a pointer of 8 bytes on a 64-bit platform.
        trace.push_back("clSetKernelArg " + std::to_string(i) + " 8");
        // The pixel aspect is read after the last clip is bound and before the first parameter is
        // read.
        if (i + 1 == effect.clips.size() && effect.readsOutputPixelAspect) {
            trace.push_back("propGetDouble OfxImagePropPixelAspectRatio 0");
        }
    }
    for (std::size_t i = 0; i < setup.arguments.size(); ++i) {
        const ArgumentExpectation& argument = setup.arguments[i];
        // Parameters pair with the first arguments by position. With one parameter and three
        // arguments, only the first binding has a read before it; the other two are values the
        // effect works out itself.
        if (i < effect.params.size()) trace.push_back("paramGetValueAtTime " + effect.params[i].scriptName);
        trace.push_back("clSetKernelArg " + std::to_string(argument.index) + " " +
                        std::to_string(argument.bytes.size()));
    }
    std::string size;
    // Joins the extents with "x", so {53, 39} gives "53x39".
    for (std::size_t extent : setup.globalSize) size += (size.empty() ? "" : "x") + std::to_string(extent);
    trace.push_back("clEnqueueNDRangeKernel 2 " + size);
    for (const std::string& clip : effect.clips) trace.push_back("clipReleaseImage " + clip);
    return trace;
}

TEST_P(EffectRender, MakesItsCallsInOrder)
{
    const EffectDescription& effect = GetParam();
    const ArgumentCase& setup = effect.argumentCases.front();
    EffectUnderTest tested = prepared(setup);
    tested.host->clearTrace();
    {
        // The inner scope ends the OpenCL tracing before the trace is compared.
        const OpenCLInTrace openCL(*tested.host);
        EXPECT_EQ(tested.instance->render(requestFor(setup)).status, kOfxStatOK);
    }
    const std::vector<std::string> first = expectedFirstRender(effect, setup);
    EXPECT_EQ(tested.host->trace(), first);

    // A second render on the same context reuses the kernel: no build, nothing created.
    tested.host->clearTrace();
    {
        const OpenCLInTrace openCL(*tested.host);
        EXPECT_EQ(tested.instance->render(requestFor(setup)).status, kOfxStatOK);
    }
    std::vector<std::string> second;
    for (const std::string& call : first) {
        // The second render's list is the first without the suite fetch, the compilation and the
        // kernel creation. Everything else must be repeated, so arguments are bound anew each
        // time.
        if (call != "fetchSuite OfxOpenCLProgramSuite 1" && call != "compileProgram" &&
            !call.starts_with("clCreateKernel")) {
            second.push_back(call);
        }
    }
    EXPECT_EQ(tested.host->trace(), second);
}

TEST_P(EffectRender, ReleasesWhatItBuiltAtDestroyAndNothingOfTheHosts)
{
    const EffectDescription& effect = GetParam();
    const ArgumentCase& setup = effect.argumentCases.front();
    EffectUnderTest tested = prepared(setup);
    const Recording recording;
    tested.instance->render(requestFor(setup));
    const auto retained = callsOf(ClFunction::RetainProgram);
    ASSERT_FALSE(retained.empty()) << "the host hands out a reference to its program";
    // Counts the reference the host retained last as the plug-in's own, so that the plug-in's
    // release of the program is matched to it. The recorded handle is const, hence the cast.
    handOverToPlugin(static_cast<cl_program>(const_cast<void*>(retained.back().argsAs<HandleArgs>().handle)));
    // Destroys the instance while the recording is still running, so that its releases are
    // captured.
    tested.instance.reset();

    std::vector<std::string> releases;
    for (const Call& call : callsFrom(Caller::Plugin)) {
        if (call.function == ClFunction::ReleaseKernel || call.function == ClFunction::ReleaseProgram) {
            releases.push_back(std::string(nameOf(call.function)));
        }
    }
    // Kernels go before the program they came from: two kernels give "clReleaseKernel" twice, then
    // "clReleaseProgram".
    std::vector<std::string> expected(effect.kernels.size(), "clReleaseKernel");
    expected.push_back("clReleaseProgram");
    EXPECT_EQ(releases, expected);
    EXPECT_TRUE(objectProblems().empty());
    // The host is still alive here, so its own objects may remain; only those created by a plug-in
    // module count as leaks.
    for (const LiveObject& object : recording.objectsLeftAlive()) {
        EXPECT_FALSE(isPluginModule(object.creatingModule)) << "a plug-in object outlived its instance";
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectRender, ::testing::ValuesIn(effectDescriptions()), nameOfEffect);

}  // namespace
}  // namespace vekt::testing
