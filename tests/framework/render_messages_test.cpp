// What a failed render of a GPU effect tells the host, through Invert on OpenCL images: one
// error naming the first cause, kept as the instance's persistent message until a render
// succeeds; the host's build log travels with the outcome.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "openfx/message.h"
#include "openfx/opencl.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

// A case causes its failure in one of three ways: options shape the host before the effect exists,
// arrange changes the host's faults once it does, and openCLFault fails one of the plug-in's own
// OpenCL calls during the render. The defaults leave the unused ways without effect.
struct MessageCase {
    std::string name;
    host::HostOptions options;
    std::function<void(host::HostFaults&)> arrange = [](host::HostFaults&) {};
    // The function and which of its calls fails, counted from 1, so {CreateKernel, 1} fails the
    // first kernel's creation.
    std::optional<std::pair<ClFunction, unsigned>> openCLFault;
    // Words the message must hold, naming the first cause rather than what followed from it.
    std::string cause;
    // Compared for equality with the outcome, so leaving it empty asserts that no build log is
    // reported.
    std::optional<std::string> buildLog;
    // Without a program suite no render of this host can succeed.
    bool recovers = true;
};

std::vector<MessageCase> messageCases()
{
    // Designated initialisers must follow the order of the members above, or the list does not
    // compile.
    return {
        {.name = "BuildFails",
         .arrange = [](host::HostFaults& f) { f.programBuildFails = [] { return true; }; },
         .cause = "the host could not build the OpenCL program",
         .buildLog = "the build was made to fail"},
        {.name = "NoProgramSuite",
         .options = withholding({kOfxOpenCLProgramSuite}),
         .cause = "the host offers no OpenCL program suite",
         .recovers = false},
        {.name = "KernelNotCreated",
         .openCLFault = std::make_pair(ClFunction::CreateKernel, 1u),
         .cause = "the kernel Invert could not be created"},
        {.name = "NoSourceImage",
         .arrange =
             [](host::HostFaults& f) {
                 // The time is ignored, so a Source fetch fails at whatever frame it is asked for.
                 f.imageFetchFails = [](const std::string& clip, OfxTime) {
                     return clip == "Source";
                 };
             },
         .cause = "no image of the Source clip"},
        {.name = "OutputWithoutOpenCLImage",
         .arrange =
             [](host::HostFaults& f) {
                 // The fetch itself succeeds and only the OpenCL image is held back, so the render
                 // gets further here than in NoSourceImage.
                 f.openCLImageWithheld = [](const std::string& clip) { return clip == "Output"; };
             },
         .cause = "the Output clip's image has no OpenCL image"},
        {.name = "EnqueueFails",
         .openCLFault = std::make_pair(ClFunction::EnqueueNDRangeKernel, 1u),
         .cause = "clEnqueueNDRangeKernel failed with OpenCL error -30"},
    };
}

class RenderMessages : public ::testing::TestWithParam<MessageCase> {};

// Two renders run on one instance, the first with the failure in place and the second without it,
// since only a later render can show the message being cleared.
TEST_P(RenderMessages, NameTheFirstCauseUntilARenderSucceeds)
{
    const MessageCase& tested = GetParam();
    EffectUnderTest effect =
        createEffect("vekt.Invert", kOfxImageEffectContextFilter, tested.options);
    effect.instance->connect("Source",
                             std::make_shared<host::StillSource>(randomImage({0, 0, 16, 8}, 4)));
    tested.arrange(effect.hooks->faults);
    host::RenderRequest request;
    request.window = {0, 0, 16, 8};
    {
        const Recording recording;
        // Both this and the recording end with the block, before the second render starts.
        std::optional<InjectedFault> fault;
        if (tested.openCLFault) {
            // CL_INVALID_VALUE is -30, the number EnqueueFails looks for in the message, so the
            // two must change together.
            fault = InjectedFault::onNthCall(tested.openCLFault->first, tested.openCLFault->second,
                                             CL_INVALID_VALUE, Caller::Plugin);
        }
        const host::RenderOutcome failed = effect.instance->render(request);
        EXPECT_EQ(failed.status, kOfxStatFailed);
        // Fatal when absent, because the checks below dereference the message.
        ASSERT_TRUE(failed.persistentMessage.has_value());
        EXPECT_EQ(failed.persistentMessage->type, kOfxMessageError);
        EXPECT_NE(failed.persistentMessage->text.find(tested.cause), std::string::npos)
            << failed.persistentMessage->text;
        // A single message shows that failures following from the first cause added none of their
        // own; the assertion also guards front().
        ASSERT_EQ(failed.messages.size(), 1u);
        EXPECT_EQ(failed.messages.front(), *failed.persistentMessage);
        EXPECT_EQ(failed.failedBuildLog, tested.buildLog);
        // Ties the failure to the injected call: a render that failed before reaching it would
        // leave the count at 0.
        if (fault) {
            EXPECT_EQ(fault->timesFired(), 1u);
        }
    }
    if (!tested.recovers) return;
    effect.hooks->faults = {};
    // A kernel that was not created stays missing until the context changes.
    const auto other = host::ComputeContext::create();
    if (tested.openCLFault && tested.openCLFault->first == ClFunction::CreateKernel) {
        // The request holds a bare pointer, so the new context has to outlive the render below.
        // The other cases recover without changing the request.
        request.compute = other.get();
    }
    const host::RenderOutcome recovered = effect.instance->render(request);
    EXPECT_EQ(recovered.status, kOfxStatOK);
    EXPECT_FALSE(recovered.persistentMessage.has_value()) << "the message stayed";
    EXPECT_TRUE(recovered.messages.empty());
}

std::string caseName(const ::testing::TestParamInfo<MessageCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Failures, RenderMessages, ::testing::ValuesIn(messageCases()), caseName);

}  // namespace
}  // namespace vekt::testing
