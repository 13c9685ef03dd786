// The per-instance program and kernel, through Invert: built once per OpenCL context by the host,
// kept while the context stays, released before a rebuild for another context, retried after a
// failed build, and never built without the host's program suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/effect_instance.h"
#include "host/frame_source.h"
#include "host/opencl.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/opencl_trace.h"
#include "tests/support/plugins.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Each test renders repeatedly through one Invert instance, so whatever the effect keeps between
// renders can be read from its record or from the calls it makes.
class KernelCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // options() is virtual and must be called here, not in a constructor: during construction
        // of the base a derived fixture's override would not be reached.
        effect_ = createEffect("vekt.Invert", kOfxImageEffectContextFilter, options());
        effect_.instance->connect("Source", std::make_shared<host::StillSource>(source_));
    }

    virtual host::HostOptions options() { return {.traceCalls = true}; }

    // With the default null compute the host's own context is used, which the tests confirm by
    // comparing the record with effect_.host->compute(). Passing another one makes the same
    // instance render on a different context.
    host::RenderOutcome render(host::ComputeContext* compute = nullptr)
    {
        host::RenderRequest request;
        request.window = source_.bounds();
        request.compute = compute;
        return effect_.instance->render(request);
    }

    // Fetches the pointer afresh from the instance's properties and returns the live record, so a
    // check sees the state left by the latest render. The property must not be null, since it is
    // dereferenced at once.
    const EffectInstance& record()
    {
        return *static_cast<const EffectInstance*>(
            effect_.instance->object().properties().getPointer(kOfxPropInstanceData));
    }

    const Image source_ = randomImage({0, 0, 16, 8}, 5);
    EffectUnderTest effect_;
};

TEST_F(KernelCache, OneContextMeansOneBuild)
{
    // Starts after SetUp, so the counts below cover the two renders and not the creation of the
    // instance.
    const Recording recording;
    ASSERT_EQ(render().status, kOfxStatOK);
    ASSERT_EQ(render().status, kOfxStatOK);
    EXPECT_EQ(effect_.host->programs().requests(), 1);
    EXPECT_EQ(callsOf(ClFunction::CreateKernel, Caller::Plugin).size(), 1u);
    // A rebuild releases the old objects first, so the absence of releases also shows that the
    // second render did not replace what the first one built.
    EXPECT_TRUE(callsOf(ClFunction::ReleaseKernel, Caller::Plugin).empty());
    EXPECT_TRUE(callsOf(ClFunction::ReleaseProgram, Caller::Plugin).empty());
    EXPECT_EQ(record().context, effect_.host->compute()->context());
    EXPECT_NE(record().forms[0].program, nullptr);
    EXPECT_NE(record().forms[0].kernels[0], nullptr);
}

TEST_F(KernelCache, AnotherContextReleasesTheOldObjectsBeforeBuilding)
{
    const auto other = host::ComputeContext::create();
    ASSERT_NE(other, nullptr);
    effect_.host->clearTrace();
    {
        // Within this scope the OpenCL calls go into the host's trace beside its own entries,
        // which gives one ordered list in which releases can be placed before or after
        // compileProgram.
        const OpenCLInTrace openCL(*effect_.host);
        ASSERT_EQ(render().status, kOfxStatOK);
        ASSERT_EQ(render(other.get()).status, kOfxStatOK);
        // The record remembers a single context, so going back to the first one costs a third
        // build instead of finding the earlier objects again.
        ASSERT_EQ(render().status, kOfxStatOK);
    }
    EXPECT_EQ(effect_.host->programs().requests(), 3);
    EXPECT_EQ(record().context, effect_.host->compute()->context());

    // Between the builds the old kernel and program go, in that order, before the next build.
    std::vector<std::string> lifecycle;
    for (const std::string& call : effect_.host->trace()) {
        // The entry for clCreateKernel carries the kernel's name after it, hence the prefix match;
        // the other three are compared whole.
        if (call == "compileProgram" || call.starts_with("clCreateKernel") ||
            call == "clReleaseKernel" || call == "clReleaseProgram") {
            lifecycle.push_back(call);
        }
    }
    const std::vector<std::string> rebuild = {"clReleaseKernel", "clReleaseProgram", "compileProgram",
                                              "clCreateKernel Invert"};
    // The first build has nothing to release and adds two entries; the two changes of context add
    // four each, so ten are expected in all.
    std::vector<std::string> expected = {"compileProgram", "clCreateKernel Invert"};
    expected.insert(expected.end(), rebuild.begin(), rebuild.end());
    expected.insert(expected.end(), rebuild.begin(), rebuild.end());
    EXPECT_EQ(lifecycle, expected);
}

TEST_F(KernelCache, AFailedBuildIsRetriedAtTheNextRender)
{
    int builds = 0;
    // True for the first build only: the counter is compared as 0 and then as 1. It is captured by
    // reference so that the count lasts from one call to the next.
    effect_.hooks->faults.programBuildFails = [&builds] { return builds++ == 0; };
    const Recording recording;
    EXPECT_EQ(render().status, kOfxStatFailed);
    EXPECT_TRUE(callsOf(ClFunction::CreateKernel, Caller::Plugin).empty());
    // The context is left null after a failed build, so the next render does not take the record
    // for one that is already built.
    EXPECT_EQ(record().context, nullptr);

    const host::RenderOutcome second = render();
    EXPECT_EQ(second.status, kOfxStatOK);
    EXPECT_EQ(effect_.host->programs().requests(), 2);
    // Colour is inverted and alpha kept, so (0.25, 0.5, 1, 0.5) becomes (0.75, 0.5, 0, 0.5).
    // Comparing pixels shows that the retried build gave a kernel that works, not just a good
    // status.
    const Image expected = mapPixels(source_, [](const Pixel& p, int, int) {
        return Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]};
    });
    EXPECT_TRUE(imagesMatch(second.output, expected));
}

// Unlike a failed build, this leaves a program and its context in the record, so the next render
// counts the build as done and meets the same null kernel.
TEST_F(KernelCache, AKernelThatCouldNotBeCreatedIsNotRetriedOnTheSameContext)
{
    const Recording recording;
    {
        // The fault ends with this scope. The second render therefore fails because of what the
        // record holds, not because of another injected error.
        const InjectedFault fault =
            InjectedFault::onNthCall(ClFunction::CreateKernel, 1, CL_INVALID_KERNEL_NAME, Caller::Plugin);
        EXPECT_EQ(render().status, kOfxStatFailed);
    }
    EXPECT_EQ(render().status, kOfxStatFailed);
    EXPECT_EQ(effect_.host->programs().requests(), 1);
    EXPECT_TRUE(enqueues(Caller::Plugin).empty());
    EXPECT_EQ(record().context, effect_.host->compute()->context());
    EXPECT_EQ(record().forms[0].kernels[0], nullptr);
}

class WithoutProgramSuite : public KernelCache {
protected:
    host::HostOptions options() override
    {
        return withholding({kOfxOpenCLProgramSuite}, {.traceCalls = true});
    }
};

TEST_F(WithoutProgramSuite, NothingIsBuiltAndEveryRenderAsksAgain)
{
    const Recording recording;
    // Drops suite lookups made while the instance was created, so that the count below belongs to
    // the two renders.
    effect_.host->clearTrace();
    EXPECT_EQ(render().status, kOfxStatFailed);
    EXPECT_EQ(render().status, kOfxStatFailed);
    const auto trace = effect_.host->trace();
    // One lookup per render: the missing suite is not remembered, and the null context in the
    // record leaves the next render to ask again.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "fetchSuite OfxOpenCLProgramSuite 1"), 2);
    EXPECT_TRUE(callsOf(ClFunction::CreateKernel, Caller::Plugin).empty());
    EXPECT_TRUE(enqueues(Caller::Plugin).empty());
    EXPECT_EQ(record().forms[0].program, nullptr);
    EXPECT_EQ(record().context, nullptr);
}

// Hosts that follow the published standard hand over the queue alone, or a null context; the
// effect then takes the context from the queue and renders the same.
class StandardHost : public ::testing::TestWithParam<host::ContextProperty> {};

TEST_P(StandardHost, TheContextComesFromTheQueue)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter,
                                          {.openCLContext = GetParam(), .traceCalls = true});
    const Image source = randomImage({0, 0, 12, 10}, 9);
    const Recording recording;
    const Image output = renderAt(effect, PixelDepth::Float, source.bounds(), source);
    const Image expected = mapPixels(source, [](const Pixel& p, int, int) {
        return Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]};
    });
    EXPECT_TRUE(imagesMatch(output, expected));
    const auto queries = callsOf(ClFunction::GetCommandQueueInfo, Caller::Plugin);
    // Asserted, not expected, because front() on an empty list would be undefined.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries.front().argsAs<InfoQueryArgs>().param, static_cast<cl_uint>(CL_QUEUE_CONTEXT));
    const auto* record = static_cast<const EffectInstance*>(
        effect.instance->object().properties().getPointer(kOfxPropInstanceData));
    EXPECT_EQ(record->context, effect.host->compute()->context());
}

// The remaining case, a host that does hand over its context, is covered by OurHost below.
INSTANTIATE_TEST_SUITE_P(ContextProperty, StandardHost,
                         ::testing::Values(host::ContextProperty::Absent, host::ContextProperty::Null));

TEST(OurHost, GivesTheContextSoTheQueueNeedNotBeAsked)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    const Image source = randomImage({0, 0, 4, 4}, 2);
    const Recording recording;
    // The output is ignored; only the absence of a queue query matters here.
    renderAt(effect, PixelDepth::Float, source.bounds(), source);
    EXPECT_TRUE(callsOf(ClFunction::GetCommandQueueInfo, Caller::Plugin).empty());
}

}  // namespace
}  // namespace vekt::testing
