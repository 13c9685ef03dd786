// Every failure a render can meet, injected into every plug-in. For the GPU effects: the host
// without a program suite, a failing build, each clip's image not to be had or without its
// OpenCL image, and each OpenCL call the plug-in makes in a first render failing in turn. Each
// such render must report kOfxStatFailed, enqueue nothing after the failure and nothing it had
// not fully bound, give every image back once, keep no OpenCL object of its own past the render,
// and leave the instance able to render the good frame once the fault is gone. For Time Slice:
// each image fetch of its render failing in turn, with and without the host aborting. For every
// plug-in: each host suite missing at describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/opencl.h"
#include "openfx/param.h"
#include "openfx/progress.h"
#include "openfx/property.h"
#include "openfx/timeline.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// The OpenCL calls of a plug-in's render that can fail and that it must then stop at.
const std::set<ClFunction> kFallibleCalls = {
    ClFunction::CreateKernel, ClFunction::SetKernelArg,        ClFunction::EnqueueNDRangeKernel,
    ClFunction::GetImageInfo, ClFunction::CreateImage2D,       ClFunction::CreateImage,
    ClFunction::CreateBuffer, ClFunction::GetCommandQueueInfo,
};

struct FaultCase {
    std::string name;
    host::HostOptions options;
    std::function<void(host::HostFaults&)> arrange = [](host::HostFaults&) {};
    // The n-th call of a function by the plug-in, counted from the render's start.
    std::optional<std::pair<ClFunction, unsigned>> openCLFault;
    // Whether the render must stop at the failing call. A kernel that could not be created is
    // only found missing when its arguments are bound; the other kernels may run before.
    bool stopsAtTheFailure = true;
    // A kernel that could not be created stays missing until the context changes, so that
    // instance renders again only on another context.
    bool recoversOnAnotherContext = false;
    // Without a program suite no render of the host can succeed.
    bool recovers = true;
};

std::vector<FaultCase> faultCases(const EffectDescription& effect,
                                  const std::vector<Call>& reference)
{
    std::vector<FaultCase> cases = {
        {.name = "NoProgramSuite",
         .options = withholding({kOfxOpenCLProgramSuite}),
         .recovers = false},
        {.name = "BuildFails",
         .arrange = [](host::HostFaults& f) { f.programBuildFails = [] { return true; }; }},
    };
    for (const std::string& clip : effect.clips) {
        cases.push_back({.name = clip + "FetchFails", .arrange = [clip](host::HostFaults& f) {
                             f.imageFetchFails = [clip](const std::string& c, OfxTime) {
                                 return c == clip;
                             };
                         }});
        cases.push_back(
            {.name = clip + "WithoutOpenCLImage", .arrange = [clip](host::HostFaults& f) {
                 f.openCLImageWithheld = [clip](const std::string& c) { return c == clip; };
             }});
    }
    std::map<ClFunction, unsigned> seen;
    for (const Call& call : reference) {
        if (!call.fromPlugin() || kFallibleCalls.count(call.function) == 0) continue;
        const unsigned nth = ++seen[call.function];
        cases.push_back(
            {.name = std::string(nameOf(call.function)) + " call " + std::to_string(nth) + " fails",
             .openCLFault = std::make_pair(call.function, nth),
             .stopsAtTheFailure = call.function != ClFunction::CreateKernel,
             .recoversOnAnotherContext = call.function == ClFunction::CreateKernel});
    }
    return cases;
}

// The names of the kernels the plug-in created in the calls, by handle.
std::map<const void*, std::string> kernelNames(const std::vector<Call>& calls)
{
    std::map<const void*, std::string> names;
    for (const Call& call : calls) {
        if (call.function == ClFunction::CreateKernel && call.object != nullptr) {
            names[call.object] = call.argsAs<CreateKernelArgs>().kernelName;
        }
    }
    return names;
}

struct Enqueue {
    SequenceNumber sequence;
    std::string kernel;
    bool succeeded;
};

// The plug-in's enqueues, each checked to have found every argument of its kernel bound, as
// the good render binds them, by a binding of this render that succeeded.
std::vector<Enqueue> checkedEnqueues(const std::vector<Call>& calls,
                                     const std::map<std::string, std::set<cl_uint>>& argumentsOf)
{
    const std::map<const void*, std::string> names = kernelNames(calls);
    std::map<const void*, std::set<cl_uint>> bound;
    std::vector<Enqueue> made;
    for (const Call& call : calls) {
        if (!call.fromPlugin()) continue;
        if (call.function == ClFunction::SetKernelArg && call.status == CL_SUCCESS) {
            const auto& args = call.argsAs<SetKernelArgArgs>();
            bound[args.kernel].insert(args.index);
        }
        if (call.function != ClFunction::EnqueueNDRangeKernel) continue;
        const cl_kernel kernel = call.argsAs<EnqueueArgs>().kernel;
        const auto name = names.find(kernel);
        EXPECT_NE(name, names.end()) << "enqueued a kernel it did not create";
        if (name == names.end()) continue;
        const std::set<cl_uint>& needed = argumentsOf.at(name->second);
        EXPECT_TRUE(
            std::includes(bound[kernel].begin(), bound[kernel].end(), needed.begin(), needed.end()))
            << "enqueued " << name->second << " without every argument bound";
        made.push_back({call.sequence, name->second, call.status == CL_SUCCESS});
    }
    return made;
}

std::map<std::string, std::set<cl_uint>> argumentsBound(const std::vector<Call>& calls)
{
    const std::map<const void*, std::string> names = kernelNames(calls);
    std::map<std::string, std::set<cl_uint>> arguments;
    for (const Call& call : calls) {
        if (call.function == ClFunction::SetKernelArg && call.fromPlugin()) {
            const auto& args = call.argsAs<SetKernelArgArgs>();
            arguments[names.at(args.kernel)].insert(args.index);
        }
    }
    return arguments;
}

class GpuFaults : public ::testing::TestWithParam<EffectDescription> {
protected:
    PluginUnderTest plugin() const
    {
        return {GetParam().deliverable, GetParam().secondContext, true};
    }
};

// Every fault of the calls a good render makes, on a host that hands `form`.
void everyFailureIsReported(const EffectDescription& description, const PluginUnderTest& tested,
                            host::OpenCLForm form)
{
    std::vector<Call> reference;
    {
        EffectUnderTest effect = prepare(tested, {.openCLForm = form});
        const Recording recording;
        ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        reference = callsFrom(Caller::Any);
    }
    const std::map<std::string, std::set<cl_uint>> argumentsOf = argumentsBound(reference);
    const std::vector<Enqueue> referenceEnqueues = checkedEnqueues(reference, argumentsOf);
    ASSERT_FALSE(referenceEnqueues.empty());
    const Image good = freshGoodFrame(tested);
    const auto other = host::ComputeContext::create();

    for (const FaultCase& fault : faultCases(description, reference)) {
        SCOPED_TRACE(fault.name);
        host::HostOptions options = fault.options;
        options.openCLForm = form;
        EffectUnderTest effect = prepare(tested, options);
        fault.arrange(effect.hooks->faults);
        std::vector<Call> calls;
        {
            const Recording recording;
            std::optional<InjectedFault> injected;
            if (fault.openCLFault) {
                injected =
                    InjectedFault::onNthCall(fault.openCLFault->first, fault.openCLFault->second,
                                             CL_OUT_OF_RESOURCES, Caller::Plugin);
            }
            EXPECT_EQ(effect.instance->render(goodRequest()).status, kOfxStatFailed);
            if (injected) {
                EXPECT_EQ(injected->timesFired(), 1u) << "the fault was never reached";
            }
            calls = callsFrom(Caller::Any);
            for (const LiveObject& object : recording.objectsLeftAlive()) {
                EXPECT_FALSE(isPluginModule(object.creatingModule) &&
                             object.kind == ObjectKind::MemObject)
                    << "a memory object of the plug-in outlived the render";
            }
        }
        EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
        EXPECT_TRUE(objectProblems().empty());

        const std::vector<Enqueue> made = checkedEnqueues(calls, argumentsOf);
        ASSERT_LE(made.size(), referenceEnqueues.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].kernel, referenceEnqueues[i].kernel) << "enqueue " << i;
        }
        const auto succeeded =
            std::count_if(made.begin(), made.end(), [](const Enqueue& e) { return e.succeeded; });
        EXPECT_LT(static_cast<std::size_t>(succeeded), referenceEnqueues.size());
        if (fault.openCLFault && fault.stopsAtTheFailure) {
            const auto failing = std::find_if(calls.begin(), calls.end(), [](const Call& call) {
                return call.disposition == Disposition::FailedByFault;
            });
            ASSERT_NE(failing, calls.end());
            for (const Enqueue& enqueue : made) {
                EXPECT_LE(enqueue.sequence, failing->sequence) << "enqueued after the failure";
            }
        }

        if (!fault.recovers) continue;
        effect.hooks->faults = {};
        host::RenderRequest request = goodRequest();
        if (fault.recoversOnAnotherContext) request.compute = other.get();
        const host::RenderOutcome recovered = effect.instance->render(request);
        EXPECT_EQ(recovered.status, kOfxStatOK) << "no good render after the fault";
        EXPECT_TRUE(imagesEqual(recovered.output, good));
    }
}

TEST_P(GpuFaults, EveryFailureIsReportedStopsTheWorkAndGivesEverythingBack)
{
    for (const host::OpenCLForm form : {host::OpenCLForm::Images, host::OpenCLForm::Buffers}) {
        SCOPED_TRACE(form == host::OpenCLForm::Images ? "OpenCL images" : "OpenCL buffers");
        everyFailureIsReported(GetParam(), plugin(), form);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, GpuFaults, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

PluginUnderTest timeSlice()
{
    return pluginsUnderTest().back();
}

// Every image fetch of Time Slice's render failing in turn: the output's, then each cell's.
TEST(TimeSliceFaults, EachMissingImageFailsTheRenderUnlessTheHostAborts)
{
    const PluginUnderTest tested = timeSlice();
    int fetches = 0;
    {
        EffectUnderTest effect = prepare(tested);
        effect.hooks->faults.imageFetchFails = [&fetches](const std::string&, OfxTime) {
            ++fetches;
            return false;
        };
        ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
    }
    ASSERT_GT(fetches, 1);
    const Image good = freshGoodFrame(tested);

    for (const bool aborting : {false, true}) {
        for (int failing = 1; failing <= fetches; ++failing) {
            SCOPED_TRACE("fetch " + std::to_string(failing) + (aborting ? " while aborting" : ""));
            EffectUnderTest effect = prepare(tested);
            int seen = 0;
            effect.hooks->faults.imageFetchFails = [&seen, failing](const std::string&, OfxTime) {
                return ++seen == failing;
            };
            effect.instance->setAborting(aborting);
            EXPECT_EQ(effect.instance->render(goodRequest()).status,
                      aborting ? kOfxStatOK : kOfxStatFailed);
            EXPECT_EQ(seen, failing) << "fetched on after the missing image";
            EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));

            effect.hooks->faults = {};
            effect.instance->setAborting(false);
            EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good));
        }
    }
}

struct SuiteCase {
    const char* suite;
    bool required;
};

const SuiteCase kHostSuites[] = {
    {kOfxImageEffectSuite, true}, {kOfxPropertySuite, true},    {kOfxParameterSuite, true},
    {kOfxMemorySuite, true},      {kOfxMultiThreadSuite, true}, {kOfxMessageSuite, false},
    {kOfxProgressSuite, false},   {kOfxTimeLineSuite, false},   {kOfxOpenCLProgramSuite, false},
};

class MissingSuites : public ::testing::TestWithParam<PluginUnderTest> {};

// Without a required suite describe fails and the host goes no further; without any other the
// effect renders as well as the host lets it: a GPU effect cannot build its kernel without the
// program suite.
TEST_P(MissingSuites, EachSuiteMissingAtDescribeFailsOnlyWhatNeedsIt)
{
    const PluginUnderTest& tested = GetParam();
    const Image good = freshGoodFrame(tested);
    for (const SuiteCase& missing : kHostSuites) {
        SCOPED_TRACE(missing.suite);
        LoadedPlugin loaded = loadPlugin(tested.deliverable, withholding({missing.suite}));
        ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
        const OfxStatus described = loaded.plugin->describe();
        if (missing.required) {
            EXPECT_EQ(described, kOfxStatErrMissingHostFeature);
            continue;
        }
        ASSERT_EQ(described, kOfxStatOK);
        auto instance = loaded.plugin->createInstance(tested.context);
        connectSources(*instance);
        const host::RenderOutcome outcome = instance->render(goodRequest());
        const bool buildable =
            !tested.openCL || std::string(missing.suite) != kOfxOpenCLProgramSuite;
        EXPECT_EQ(outcome.status, buildable ? kOfxStatOK : kOfxStatFailed);
        if (buildable) {
            EXPECT_TRUE(imagesEqual(outcome.output, good));
        }
        EXPECT_TRUE(imagesAccountedFor(loaded.hooks->counters));
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, MissingSuites, ::testing::ValuesIn(pluginsUnderTest()),
                         nameOfPlugin);

}  // namespace
}  // namespace vekt::testing
