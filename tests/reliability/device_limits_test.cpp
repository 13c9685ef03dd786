// Every GPU effect, through our host, on a device whose largest image is 64 x 48: the shim
// linked into this executable lowers the real runtime's answer. A window beyond it is refused
// before any device image is made, on the host's OpenCL images and on the plug-in's own device
// alike, with an error naming the window's size, the device and its limits; the instance then
// renders a window that fits as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/opencl.h"
#include "openfx/message.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

constexpr int kLargestWidth = 64;
constexpr int kLargestHeight = 48;

const host::HostOptions kOpenCLHost{};
const host::HostOptions kMemoryHost{.openCLDevice = false, .offersOpenCL = false};

struct Beyond {
    const char* name;
    host::Bounds window;
    const char* how;
};

// Each side one pixel past the limit, both, and a window off the origin.
const std::vector<Beyond> kBeyond = {
    {"wider", {0, 0, kLargestWidth + 1, 10}, "wider"},
    {"taller", {0, 0, 10, kLargestHeight + 1}, "taller"},
    {"both", {0, 0, 2 * kLargestWidth, 2 * kLargestHeight}, "wider and taller"},
    {"off_the_origin", {-30, 5, kLargestWidth - 29, 15}, "wider"},
};

// At the good frame's time, with nothing in the output first.
host::RenderRequest requestOver(const host::Bounds& window)
{
    host::RenderRequest request;
    request.time = goodRequest().time;
    request.window = window;
    return request;
}

std::string sizeOf(const host::Bounds& window)
{
    return std::to_string(window.width()) + " x " + std::to_string(window.height()) + " pixels";
}

std::string limitOf(const std::string& device)
{
    return "than the largest image the OpenCL device " + device + " holds (" +
           std::to_string(kLargestWidth) + " x " + std::to_string(kLargestHeight) + ")";
}

std::vector<std::string> errorsSaid(const host::RenderOutcome& outcome)
{
    std::vector<std::string> errors;
    for (const host::HostMessage& message : outcome.messages) {
        if (message.type == kOfxMessageError) errors.push_back(message.text);
    }
    return errors;
}

std::size_t imagesCreated()
{
    return callsOf(ClFunction::CreateImage).size() + callsOf(ClFunction::CreateImage2D).size();
}

class DeviceLimits : public ::testing::TestWithParam<EffectDescription> {
protected:
    static void SetUpTestSuite()
    {
        // Read when a device is opened: before any host or plug-in opens one.
        setenv("VEKT_TEST_IMAGE2D_MAX_WIDTH", std::to_string(kLargestWidth).c_str(), 1);
        setenv("VEKT_TEST_IMAGE2D_MAX_HEIGHT", std::to_string(kLargestHeight).c_str(), 1);
    }

    void SetUp() override
    {
        const std::vector<host::DeviceInfo> devices = host::listDevices();
        if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
        ASSERT_EQ(devices.front().largestImage.width, static_cast<std::size_t>(kLargestWidth))
            << "the shim does not stand in front of the runtime";
        device = devices.front().name;
    }

    PluginUnderTest plugin() const { return {GetParam().deliverable, GetParam().secondContext}; }

    std::string device;
};

// The host refuses to make an OpenCL image larger than its device holds: the fetch fails with
// the host's error, and no image is created.
TEST_P(DeviceLimits, TheHostMakesNoImageBeyondItsDevice)
{
    const Image good = freshGoodFrame(plugin());
    EffectUnderTest effect = prepare(plugin(), kOpenCLHost);
    for (const Beyond& beyond : kBeyond) {
        SCOPED_TRACE(beyond.name);
        const Recording recording;
        const host::RenderOutcome failed = effect.instance->render(requestOver(beyond.window));
        EXPECT_EQ(failed.status, kOfxStatFailed);
        EXPECT_EQ(imagesCreated(), 0u);
        // The host says why first; the effect, which cannot know, then says what it lacked in
        // its own words, and no one quotes a runtime's error code.
        const std::vector<std::string> errors = errorsSaid(failed);
        ASSERT_GE(errors.size(), 1u);
        EXPECT_EQ(errors.front(), "no OpenCL image for a window of " + sizeOf(beyond.window) +
                                      ": it is " + beyond.how + " " + limitOf(device));
        for (const std::string& error : errors) {
            EXPECT_EQ(error.find("OpenCL error"), std::string::npos) << error;
        }
        EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
    }
    const host::RenderOutcome recovered = effect.instance->render(goodRequest());
    EXPECT_EQ(recovered.status, kOfxStatOK);
    EXPECT_TRUE(imagesEqual(recovered.output, good));
}

// Given images in memory, the effect checks the window against its own device before it makes
// any image there, and keeps the reason as its persistent message until a render succeeds.
TEST_P(DeviceLimits, AnEffectOnItsOwnDeviceMakesNoImageBeyondIt)
{
    const Image good = freshGoodFrame(plugin());
    EffectUnderTest effect = prepare(plugin(), kMemoryHost);
    for (const Beyond& beyond : kBeyond) {
        SCOPED_TRACE(beyond.name);
        const Recording recording;
        const host::RenderOutcome failed = effect.instance->render(requestOver(beyond.window));
        EXPECT_EQ(failed.status, kOfxStatFailed);
        EXPECT_EQ(callsOf(ClFunction::CreateImage2D, Caller::Plugin).size(), 0u);
        const std::string expected = "the render window is " + sizeOf(beyond.window) + ", " +
                                     beyond.how + " " + limitOf(device);
        EXPECT_EQ(errorsSaid(failed), std::vector<std::string>{expected});
        ASSERT_TRUE(failed.persistentMessage.has_value());
        EXPECT_EQ(failed.persistentMessage->type, kOfxMessageError);
        EXPECT_EQ(failed.persistentMessage->text, expected);
        EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
    }
    const host::RenderOutcome recovered = effect.instance->render(goodRequest());
    EXPECT_EQ(recovered.status, kOfxStatOK);
    EXPECT_TRUE(imagesEqual(recovered.output, good));
    EXPECT_FALSE(recovered.persistentMessage.has_value()) << "the message stayed";
}

// Windows of exactly the largest size render on both paths, and alike.
TEST_P(DeviceLimits, AWindowOfTheLargestSizeRendersOnBothPaths)
{
    const host::RenderRequest request = requestOver({3, 2, 3 + kLargestWidth, 2 + kLargestHeight});
    // One host at a time: a plug-in library talks to the host that loaded it last.
    const auto renderOn = [&](const host::HostOptions& options) {
        EffectUnderTest effect = prepare(plugin(), options);
        return effect.instance->render(request);
    };
    const host::RenderOutcome fromHost = renderOn(kOpenCLHost);
    const host::RenderOutcome fromMemory = renderOn(kMemoryHost);
    ASSERT_EQ(fromHost.status, kOfxStatOK);
    ASSERT_EQ(fromMemory.status, kOfxStatOK);
    EXPECT_EQ(fromHost.output.bounds(), request.window);
    EXPECT_TRUE(imagesEqual(fromMemory.output, fromHost.output));
}

INSTANTIATE_TEST_SUITE_P(Effects, DeviceLimits, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

}  // namespace
}  // namespace vekt::testing
