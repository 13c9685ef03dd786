// Every way the render of images in memory on the plug-in's own OpenCL device can fail, each
// injected into a real OpenCL call of the plug-in: the render returns kOfxStatFailed (out of
// memory, kOfxStatErrMemory, when the device has no room for an image), posts one error naming
// the cause as the instance's persistent message, gives every image back and
// leaks nothing; the next render succeeds with the right pixels and clears the message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "openfx/message.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

const host::HostOptions kMemoryHost{.openCLDevice = false, .offersOpenCL = false};

struct MemoryFault {
    std::string name;
    ClFunction function;
    cl_int error;
    // Words the message must hold.
    std::string cause;
    // Builds are tried twice, as a shared compiler cache can fail one now and then.
    bool everyCall = false;
    // Only effects with input clips copy images to the device.
    bool needsInput = false;
    OfxStatus status = kOfxStatFailed;
};

const std::vector<MemoryFault> kFaults = {
    {"BuildFails", ClFunction::BuildProgram, CL_BUILD_PROGRAM_FAILURE, "did not build", true},
    {"ProgramNotCreated", ClFunction::CreateProgramWithSource, CL_OUT_OF_HOST_MEMORY,
     "clCreateProgramWithSource failed"},
    {"KernelNotCreated", ClFunction::CreateKernel, CL_OUT_OF_RESOURCES, "clCreateKernel failed"},
    // The host's memory is given to the device as buffers where it lies.
    {"NoDeviceMemory", ClFunction::CreateBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE,
     "is out of memory: clCreateBuffer failed with OpenCL error -4", false, false,
     kOfxStatErrMemory},
    {"ArgumentNotBound", ClFunction::SetKernelArg, CL_INVALID_ARG_VALUE, "could not be bound"},
    {"EnqueueFails", ClFunction::EnqueueNDRangeKernel, CL_OUT_OF_RESOURCES,
     "clEnqueueNDRangeKernel failed with OpenCL error -5"},
    {"DownloadFails", ClFunction::EnqueueMapBuffer, CL_OUT_OF_RESOURCES,
     "could not be copied back from the OpenCL device"},
};

std::size_t pluginObjectsAlive(const Recording& recording)
{
    std::size_t alive = 0;
    for (const LiveObject& object : recording.objectsLeftAlive()) {
        if (isPluginModule(object.creatingModule)) ++alive;
    }
    return alive;
}

::testing::AssertionResult toldTheCause(const host::RenderOutcome& outcome,
                                        const std::string& cause)
{
    if (!outcome.persistentMessage) return ::testing::AssertionFailure() << "no message kept";
    const host::HostMessage& kept = *outcome.persistentMessage;
    if (kept.type != kOfxMessageError || kept.text.find(cause) == std::string::npos) {
        return ::testing::AssertionFailure() << kept.type << ": " << kept.text;
    }
    int said = 0;
    for (const host::HostMessage& message : outcome.messages) {
        if (message.type == kOfxMessageError) ++said;
    }
    if (said != 1) return ::testing::AssertionFailure() << said << " errors said";
    return ::testing::AssertionSuccess();
}

class MemoryPathFaults : public ::testing::TestWithParam<EffectDescription> {
protected:
    PluginUnderTest plugin() const { return {GetParam().deliverable, GetParam().secondContext}; }
};

TEST_P(MemoryPathFaults, EveryFailureIsToldLeaksNothingAndTheNextRenderRecovers)
{
    const PluginUnderTest tested = plugin();
    const Image good = freshGoodFrame(tested);
    const bool hasInput = GetParam().clips.size() > 1;
    for (const MemoryFault& fault : kFaults) {
        if (fault.needsInput && !hasInput) continue;
        SCOPED_TRACE(fault.name);
        const Recording recording;
        {
            EffectUnderTest effect = prepare(tested, kMemoryHost);
            {
                std::optional<InjectedFault> injected;
                if (fault.everyCall) {
                    injected =
                        InjectedFault::onEveryCall(fault.function, fault.error, Caller::Plugin);
                } else {
                    injected =
                        InjectedFault::onNthCall(fault.function, 1, fault.error, Caller::Plugin);
                }
                const host::RenderOutcome failed = effect.instance->render(goodRequest());
                EXPECT_EQ(failed.status, fault.status);
                EXPECT_GE(injected->timesFired(), 1u) << "the fault was never reached";
                EXPECT_TRUE(toldTheCause(failed, fault.cause));
            }
            EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));

            const host::RenderOutcome recovered = effect.instance->render(goodRequest());
            EXPECT_EQ(recovered.status, kOfxStatOK) << "no good render after the fault";
            EXPECT_TRUE(imagesEqual(recovered.output, good));
            EXPECT_FALSE(recovered.persistentMessage.has_value()) << "the message stayed";
            EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
        }
        // Unloaded, the plug-in has given back its device and all it made there.
        EXPECT_EQ(pluginObjectsAlive(recording), 0u);
        EXPECT_TRUE(objectProblems().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, MemoryPathFaults, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

// Without a device the render fails and says so; once there is one, it renders.
TEST(MemoryPathWithoutADevice, FailsNamingTheMissingDeviceUntilOneIsFound)
{
    const PluginUnderTest tested{"vekt.Invert", "OfxImageEffectContextFilter"};
    const Image good = freshGoodFrame(tested);
    EffectUnderTest effect = prepare(tested, kMemoryHost);
    ASSERT_EQ(setenv("VEKT_OPENCL_DEVICE", "no device is named like this", 1), 0);
    const host::RenderOutcome failed = effect.instance->render(goodRequest());
    ASSERT_EQ(unsetenv("VEKT_OPENCL_DEVICE"), 0);
    EXPECT_EQ(failed.status, kOfxStatFailed);
    EXPECT_TRUE(toldTheCause(failed, "no OpenCL device found"));
    EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));

    const host::RenderOutcome recovered = effect.instance->render(goodRequest());
    EXPECT_EQ(recovered.status, kOfxStatOK);
    EXPECT_TRUE(imagesEqual(recovered.output, good));
    EXPECT_FALSE(recovered.persistentMessage.has_value());
}

// Without a message suite the status alone tells the host.
TEST(MemoryPathWithoutMessages, FailsWithTheStatusAlone)
{
    const PluginUnderTest tested{"vekt.Invert", "OfxImageEffectContextFilter"};
    host::HostOptions options = kMemoryHost;
    options = withholding({kOfxMessageSuite}, options);
    EffectUnderTest effect = prepare(tested, options);
    const auto fault = InjectedFault::onNthCall(ClFunction::EnqueueNDRangeKernel, 1,
                                                CL_OUT_OF_RESOURCES, Caller::Plugin);
    const host::RenderOutcome failed = effect.instance->render(goodRequest());
    EXPECT_EQ(failed.status, kOfxStatFailed);
    EXPECT_TRUE(failed.messages.empty());
    EXPECT_FALSE(failed.persistentMessage.has_value());
    EXPECT_EQ(fault.timesFired(), 1u);
}

// Frames after the first build nothing and copy nothing: each image in memory is given to the
// device as a buffer where it lies, and the output is mapped back once per render.
TEST(MemoryPathCost, BuildsOnceAndCopiesNoImageOfMemoryThatCoversTheWindow)
{
    const PluginUnderTest tested{"vekt.LinearWipe", "OfxImageEffectContextTransition"};
    EffectUnderTest effect = prepare(tested, kMemoryHost);
    const auto pluginCalls = [](ClFunction function) {
        return callsOf(function, Caller::Plugin).size();
    };
    {
        const Recording recording;
        ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        EXPECT_GE(pluginCalls(ClFunction::BuildProgram), 1u);
        EXPECT_EQ(pluginCalls(ClFunction::CreateBuffer), 3u) << "two sources and the output";
        EXPECT_EQ(pluginCalls(ClFunction::CreateImage2D), 0u);
    }
    {
        const Recording recording;
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        }
        EXPECT_EQ(pluginCalls(ClFunction::BuildProgram), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::CreateProgramWithSource), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::CreateKernel), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::CreateImage2D), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::EnqueueWriteImage), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::EnqueueWriteBuffer), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::EnqueueReadBuffer), 0u);
        EXPECT_EQ(pluginCalls(ClFunction::EnqueueMapBuffer), 3u);
    }
    {
        // Another depth is another form of the kernels, built once.
        const Recording recording;
        effect.instance->setDepth(PixelDepth::Byte);
        ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        EXPECT_GE(pluginCalls(ClFunction::BuildProgram), 1u);
        ASSERT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
        EXPECT_LE(pluginCalls(ClFunction::BuildProgram), 2u) << "one build, tried at most twice";
    }
}

}  // namespace
}  // namespace vekt::testing
