// The host's OpenCL device without room for a clip's image, for every GPU effect: the host's
// allocation of the image (or buffer) fails as a device out of memory does, so that its
// clipGetImage answers kOfxStatErrMemory with a message naming the device and the allocation;
// the effect passes that status on as its render's, gives every image back, and renders the
// good frame once there is room again. Another allocation failure stays kOfxStatFailed.
#include <gtest/gtest.h>

#include <string>

#include "host/plugin.h"
#include "openfx/message.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

struct HostAllocationCase {
    const char* name;
    host::OpenCLForm form;
    cl_int error;
    OfxStatus status;
};

const HostAllocationCase kCases[] = {
    {"ImagesWithoutRoom", host::OpenCLForm::Images, CL_MEM_OBJECT_ALLOCATION_FAILURE,
     kOfxStatErrMemory},
    {"BuffersWithoutRoom", host::OpenCLForm::Buffers, CL_MEM_OBJECT_ALLOCATION_FAILURE,
     kOfxStatErrMemory},
    {"BuffersOutOfResources", host::OpenCLForm::Buffers, CL_OUT_OF_RESOURCES, kOfxStatErrMemory},
    {"ImagesInvalidValue", host::OpenCLForm::Images, CL_INVALID_VALUE, kOfxStatFailed},
};

// The host's own word on the image it could not hand out.
::testing::AssertionResult hostSaidOutOfMemory(const host::RenderOutcome& outcome,
                                               const std::string& device)
{
    for (const host::HostMessage& said : outcome.messages) {
        if (said.type != kOfxMessageError || said.id != "clipGetImage") continue;
        const std::string expected = "the OpenCL device " + device + " is out of memory: clCreate";
        if (said.text.find(expected) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << said.text;
    }
    return ::testing::AssertionFailure() << "the host said nothing of the image";
}

class HostMemoryFaults : public ::testing::TestWithParam<EffectDescription> {};

TEST_P(HostMemoryFaults, OutOfDeviceMemoryIsTheRendersStatus)
{
    const PluginUnderTest tested{GetParam().deliverable, GetParam().secondContext};
    for (const HostAllocationCase& tried : kCases) {
        SCOPED_TRACE(tried.name);
        host::HostOptions options;
        options.openCLForm = tried.form;
        EffectUnderTest effect = prepare(tested, options);
        const Image good = goodFrame(*effect.instance);
        // A new instance, whose images the host has yet to make.
        EffectUnderTest fresh = prepare(tested, options);
        {
            // Whichever the effect takes: the host makes images, or buffers of one depth.
            const InjectedFault images =
                InjectedFault::onEveryCall(ClFunction::CreateImage, tried.error);
            const InjectedFault buffers =
                InjectedFault::onEveryCall(ClFunction::CreateBuffer, tried.error);
            const host::RenderOutcome failed = fresh.instance->render(goodRequest());
            EXPECT_EQ(failed.status, tried.status) << host::statusName(failed.status);
            EXPECT_GE(images.timesFired() + buffers.timesFired(), 1u);
            if (tried.status == kOfxStatErrMemory) {
                EXPECT_TRUE(hostSaidOutOfMemory(failed, fresh.host->compute()->deviceName()));
            }
        }
        EXPECT_TRUE(imagesAccountedFor(fresh.hooks->counters));
        const host::RenderOutcome recovered = fresh.instance->render(goodRequest());
        EXPECT_EQ(recovered.status, kOfxStatOK) << "no good render once there is room";
        EXPECT_TRUE(imagesEqual(recovered.output, good));
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, HostMemoryFaults, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

}  // namespace
}  // namespace vekt::testing
