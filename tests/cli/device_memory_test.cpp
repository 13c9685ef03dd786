// vekt-render on an OpenCL device that has no room for an image: a shim preloaded into the
// program makes the real runtime's allocations fail as a device out of memory does. On the
// host's OpenCL images, its buffers and the effect's own device alike, the render stops with
// exit status 3 (this machine cannot render) and one line naming the device and the
// allocation; nothing is written. Any other allocation failure stays a failed render, 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/opencl.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 8;

// Allocations of at least `fromBytes` fail with OpenCL error `code`.
RunSettings allocationsFailing(int code, long long fromBytes = 0)
{
    // Sanitizers must let the preloaded shim go first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    RunSettings settings;
    settings.environment = {std::string("LD_PRELOAD=") + VEKT_ALLOCATION_FAILURE_SHIM,
                            "VEKT_TEST_FAIL_ALLOCATIONS=" + std::to_string(code),
                            "VEKT_TEST_FAIL_ALLOCATIONS_FROM=" + std::to_string(fromBytes),
                            std::string("ASAN_OPTIONS=") +
                                (sanitizer != nullptr ? sanitizer + std::string(":") : "") +
                                "verify_asan_link_order=0"};
    return settings;
}

struct AllocationCase {
    const char* name;
    std::vector<std::string> options;  // how the images reach the device
    int code;                          // the OpenCL error every allocation fails with
    int status;                        // vekt-render's exit status
    // The one line said, after "vekt-render: Invert could not render frame 0 "; "{device}"
    // is the device's name.
    std::string says;
};

class DeviceOutOfMemory : public ::testing::TestWithParam<AllocationCase> {
protected:
    void SetUp() override
    {
        const std::vector<host::DeviceInfo> devices = host::listDevices();
        if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
        device = devices.front().name;
        writeTestImage(folder / "in.png", kWidth, kHeight, [](int x, int y) {
            return Rgba{static_cast<float>(x) / 15.0f, static_cast<float>(y) / 7.0f, 0.5f, 1.0f};
        });
    }

    std::vector<std::string> invert(const std::vector<std::string>& options) const
    {
        std::vector<std::string> arguments = {
            "render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("o.png")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    std::string device;
    ScratchFolder folder;
};

TEST_P(DeviceOutOfMemory, EndsTheRenderWithOneLineAndNoOutput)
{
    const AllocationCase& tried = GetParam();
    const ProgramRun run = vektRender(invert(tried.options), allocationsFailing(tried.code));
    EXPECT_EQ(run.status, tried.status) << run.out << run.err;
    std::string says = tried.says;
    if (const auto at = says.find("{device}"); at != std::string::npos) {
        says.replace(at, 8, device);
    }
    EXPECT_EQ(run.errorLines(),
              std::vector<std::string>{"vekt-render: Invert could not render frame 0 " + says});
    // No output, and no partial file beside it.
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"in.png"});
}

// The host's OpenCL images, of the window's 16 x 8 pixels.
const std::vector<std::string> kHostImages = {"--opencl", "images"};
// The host's OpenCL buffers, of the window's 16 x 8 pixels of four bytes.
const std::vector<std::string> kHostBuffers = {"--opencl", "buffers"};
// The effect's own device, taking the image's memory as a buffer where it lies.
const std::vector<std::string> kMemoryImages = {"--memory-images"};

std::string hostImage(int code)
{
    return "(kOfxStatErrMemory): no image of the Source clip: the OpenCL device {device} is out "
           "of memory: clCreateImage of a 16 x 8 image failed with OpenCL error " +
           std::to_string(code);
}

std::string hostBuffer(int code)
{
    return "(kOfxStatErrMemory): no image of the Source clip: the OpenCL device {device} is out "
           "of memory: clCreateBuffer of 512 bytes failed with OpenCL error " +
           std::to_string(code);
}

std::string ownDevice(int code)
{
    return "(kOfxStatErrMemory): the OpenCL device {device} is out of memory: clCreateBuffer "
           "failed with OpenCL error " +
           std::to_string(code) + " for the memory of the Source clip";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOutOfMemory,
    ::testing::Values(AllocationCase{"host_images_allocation_failure", kHostImages,
                                     CL_MEM_OBJECT_ALLOCATION_FAILURE, 3,
                                     hostImage(CL_MEM_OBJECT_ALLOCATION_FAILURE)},
                      AllocationCase{"host_images_out_of_resources", kHostImages,
                                     CL_OUT_OF_RESOURCES, 3, hostImage(CL_OUT_OF_RESOURCES)},
                      AllocationCase{"host_images_out_of_host_memory", kHostImages,
                                     CL_OUT_OF_HOST_MEMORY, 3, hostImage(CL_OUT_OF_HOST_MEMORY)},
                      AllocationCase{"host_buffers_allocation_failure", kHostBuffers,
                                     CL_MEM_OBJECT_ALLOCATION_FAILURE, 3,
                                     hostBuffer(CL_MEM_OBJECT_ALLOCATION_FAILURE)},
                      AllocationCase{"host_buffers_out_of_resources", kHostBuffers,
                                     CL_OUT_OF_RESOURCES, 3, hostBuffer(CL_OUT_OF_RESOURCES)},
                      AllocationCase{"host_buffers_out_of_host_memory", kHostBuffers,
                                     CL_OUT_OF_HOST_MEMORY, 3, hostBuffer(CL_OUT_OF_HOST_MEMORY)},
                      AllocationCase{"memory_images_allocation_failure", kMemoryImages,
                                     CL_MEM_OBJECT_ALLOCATION_FAILURE, 3,
                                     ownDevice(CL_MEM_OBJECT_ALLOCATION_FAILURE)},
                      AllocationCase{"memory_images_out_of_resources", kMemoryImages,
                                     CL_OUT_OF_RESOURCES, 3, ownDevice(CL_OUT_OF_RESOURCES)},
                      AllocationCase{"memory_images_out_of_host_memory", kMemoryImages,
                                     CL_OUT_OF_HOST_MEMORY, 3, ownDevice(CL_OUT_OF_HOST_MEMORY)},
                      // Not for want of room: a failed render, as before.
                      AllocationCase{"host_images_invalid_value", kHostImages, CL_INVALID_VALUE, 1,
                                     "(kOfxStatFailed): no image of the Source clip"},
                      AllocationCase{"host_buffers_invalid_value", kHostBuffers, CL_INVALID_VALUE,
                                     1, "(kOfxStatFailed): no image of the Source clip"},
                      AllocationCase{
                          "memory_images_invalid_value", kMemoryImages, CL_INVALID_VALUE, 1,
                          "(kOfxStatFailed): clCreateBuffer failed with OpenCL error -30 for the "
                          "memory of the Source clip"}),
    [](const auto& tried) { return std::string(tried.param.name); });

// The shim passes allocations below its size to the runtime: with room for the frame's
// images, each path renders.
TEST(DeviceWithRoom, RendersEachPath)
{
    if (host::listDevices().empty()) GTEST_SKIP() << "this machine has no OpenCL device";
    for (const auto& options : {kHostImages, kHostBuffers, kMemoryImages}) {
        ScratchFolder folder;
        writeTestImage(folder / "in.png", kWidth, kHeight, uniform({0.25f, 0.5f, 0.75f, 1.0f}));
        std::vector<std::string> arguments = {
            "render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("o.png")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ProgramRun run =
            vektRender(arguments, allocationsFailing(CL_MEM_OBJECT_ALLOCATION_FAILURE, 4096));
        ASSERT_EQ(run.status, 0) << options.back() << ": " << run.err;
        const PixelFile written = readPixels(folder / "o.png");
        ASSERT_EQ(written.width, kWidth);
        EXPECT_NEAR(written.at(3, 2)[0], 0.75f, 1.0f / 255);
        EXPECT_NEAR(written.at(3, 2)[2], 0.25f, 1.0f / 255);
    }
}

}  // namespace
}  // namespace vekt::testing
