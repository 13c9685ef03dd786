// vekt-render on a device whose images are smaller than the host's largest window: a shim
// preloaded into the program lowers the real runtime's answer to 64 x 48. A file, or a
// generator's --size, beyond that is refused with one message naming it, its size, the limit
// and the device, before any pixel is read; nothing is written. At the limit, images render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/opencl.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr int kLargestWidth = 64;
constexpr int kLargestHeight = 48;

RunSettings onTheSmallDevice()
{
    // Sanitizers must let the preloaded shim go first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    RunSettings settings;
    settings.environment = {std::string("LD_PRELOAD=") + VEKT_IMAGE_LIMIT_SHIM,
                            "VEKT_TEST_IMAGE2D_MAX_WIDTH=" + std::to_string(kLargestWidth),
                            "VEKT_TEST_IMAGE2D_MAX_HEIGHT=" + std::to_string(kLargestHeight),
                            std::string("ASAN_OPTIONS=") +
                                (sanitizer != nullptr ? sanitizer + std::string(":") : "") +
                                "verify_asan_link_order=0"};
    return settings;
}

PixelColour pattern()
{
    return [](int x, int y) {
        return Rgba{static_cast<float>(x % 16) / 15.0f, static_cast<float>(y % 12) / 11.0f,
                    static_cast<float>((x + y) % 5) / 4.0f, 1.0f};
    };
}

// Invert's output of an 8-bit input is 1 - each colour exactly: 255 - k of 255.
::testing::AssertionResult invertedExactly(const PixelFile& output, const PixelFile& input)
{
    if (output.width != input.width || output.height != input.height) {
        return ::testing::AssertionFailure() << output.width << " x " << output.height;
    }
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(output.at(x, y)[c] - (1.0f - input.at(x, y)[c])) > 1e-6f) {
                    return ::testing::AssertionFailure()
                           << "channel " << c << " at " << x << "," << y << ": "
                           << output.at(x, y)[c] << " for " << input.at(x, y)[c];
                }
            }
            if (output.at(x, y)[3] != input.at(x, y)[3]) {
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::string limitOf(const std::string& device)
{
    return "than the largest image the OpenCL device " + device + " holds (" +
           std::to_string(kLargestWidth) + " x " + std::to_string(kLargestHeight) + ")";
}

struct RefusedCase {
    const char* name;
    // "{dir}" is the test's folder; "{in}" an input file of the case's size written there.
    std::vector<std::string> arguments;
    int width;
    int height;
    // The one line said, after "vekt-render: ", up to the limit's words.
    std::string says;
    const char* beyond;  // "wider", "taller", "wider and taller"
};

class DeviceLimits : public ::testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override
    {
        const std::vector<host::DeviceInfo> devices = host::listDevices();
        if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
        device = devices.front().name;
    }

    std::string expand(std::string text) const
    {
        for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
            text.replace(at, 5, folder.path().string());
        }
        for (auto at = text.find("{in}"); at != std::string::npos; at = text.find("{in}")) {
            text.replace(at, 4, folder.file("in.png"));
        }
        return text;
    }

    std::string device;
    ScratchFolder folder;
};

TEST_P(DeviceLimits, ASizeBeyondTheDeviceIsRefusedBeforeAnythingIsRead)
{
    const RefusedCase& refused = GetParam();
    writeTestImage(folder / "in.png", refused.width, refused.height, pattern());
    std::vector<std::string> arguments;
    for (const std::string& argument : refused.arguments) arguments.push_back(expand(argument));

    const ProgramRun run = vektRender(arguments, onTheSmallDevice());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string expected =
        "vekt-render: " + expand(refused.says) + " " + std::to_string(refused.width) + " x " +
        std::to_string(refused.height) + " pixels, " + refused.beyond + " " + limitOf(device);
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{expected});
    // No output, and no partial file beside it.
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"in.png"});
}

const std::vector<std::string> kInvert = {"render", "Invert", "-i", "{in}", "-o", "{dir}/o.png"};
const std::vector<std::string> kInvertInMemory = {
    "render", "Invert", "-i", "{in}", "-o", "{dir}/o.png", "--memory-images"};
const std::string kUnreadable = "cannot read {in}: it is";
const std::string kMemoryWindow =
    "Invert could not render frame 0 (kOfxStatFailed): the render window is";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceLimits,
    ::testing::Values(RefusedCase{"file_one_pixel_too_wide", kInvert, kLargestWidth + 1, 10,
                                  kUnreadable, "wider"},
                      RefusedCase{"file_one_pixel_too_tall", kInvert, 10, kLargestHeight + 1,
                                  kUnreadable, "taller"},
                      RefusedCase{"file_too_wide_and_too_tall", kInvert, 200, 100, kUnreadable,
                                  "wider and taller"},
                      RefusedCase{"transitions_second_input",
                                  {"render", "LinearWipe", "--from", "{dir}/in.png", "--to", "{in}",
                                   "-o", "{dir}/o.png"},
                                  kLargestWidth + 1,
                                  kLargestHeight,
                                  kUnreadable,
                                  "wider"},
                      RefusedCase{"generator_size_too_wide",
                                  {"render", "SolidColor", "--size", "65x48", "-o", "{dir}/o.png"},
                                  kLargestWidth + 1,
                                  kLargestHeight,
                                  "--size 65x48: it is",
                                  "wider"},
                      RefusedCase{
                          "generator_size_too_tall",
                          {"render", "TestPattern", "--size", "64x1000", "-o", "{dir}/o.exr"},
                          kLargestWidth,
                          1000,
                          "--size 64x1000: it is",
                          "taller"},
                      RefusedCase{"memory_images_too_wide", kInvertInMemory, kLargestWidth + 1, 10,
                                  kMemoryWindow, "wider"},
                      RefusedCase{"memory_images_too_tall", kInvertInMemory, 10, kLargestHeight + 1,
                                  kMemoryWindow, "taller"}),
    [](const auto& refused) { return std::string(refused.param.name); });

// Each frame of a sequence is checked as it is read: the render stops at the first one beyond
// the device, naming its file, and keeps the frames rendered before it whole.
TEST(DeviceLimitsOfASequence, StopAtTheFirstFrameBeyondTheDevice)
{
    const std::vector<host::DeviceInfo> devices = host::listDevices();
    if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
    ScratchFolder folder;
    writeTestImage(folder / "s.1.png", 16, 8, pattern());
    writeTestImage(folder / "s.2.png", kLargestWidth + 1, 8, pattern());
    writeTestImage(folder / "s.3.png", 16, 8, pattern());
    const ProgramRun run = vektRender(
        {"render", "Invert", "-i", folder.file("s.#.png"), "-o", folder.file("o.#.png"), "-q"},
        onTheSmallDevice());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.errorLines(),
              std::vector<std::string>{"vekt-render: cannot read " + folder.file("s.2.png") +
                                       ": it is 65 x 8 pixels, wider " +
                                       limitOf(devices.front().name)});
    EXPECT_EQ(folder.contents(),
              (std::vector<std::string>{"o.1.png", "s.1.png", "s.2.png", "s.3.png"}));
    EXPECT_TRUE(invertedExactly(readPixels(folder / "o.1.png"), readPixels(folder / "s.1.png")));
}

struct FittingCase {
    const char* name;
    std::vector<std::string> arguments;
    int width;
    int height;
    // Whether the output is Invert's of in.png, checked pixel by pixel; otherwise every pixel
    // of it is one colour (a generator's, or Time Slice's of a uniform sequence).
    bool inverts;
};

class AtTheDeviceLimit : public ::testing::TestWithParam<FittingCase> {};

// Images of exactly the device's largest size render as on any device, and so do larger ones
// for an effect that renders on the CPU.
TEST_P(AtTheDeviceLimit, Renders)
{
    if (host::listDevices().empty()) GTEST_SKIP() << "this machine has no OpenCL device";
    const FittingCase& fitting = GetParam();
    ScratchFolder folder;
    writeTestImage(folder / "in.png", kLargestWidth, kLargestHeight, pattern());
    // Time Slice reads sixteen frames for each frame it renders.
    for (int frame = 1; frame <= 16; ++frame) {
        writeTestImage(folder / ("wide." + std::to_string(frame) + ".png"), 3 * kLargestWidth,
                       kLargestHeight, uniform({0.2f, 0.4f, 0.6f, 1.0f}));
    }
    std::vector<std::string> arguments;
    for (std::string argument : fitting.arguments) {
        if (const auto at = argument.find("{dir}"); at != std::string::npos) {
            argument.replace(at, 5, folder.path().string());
        }
        arguments.push_back(argument);
    }
    const ProgramRun run = vektRender(arguments, onTheSmallDevice());
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / "o.png");
    ASSERT_EQ(written.width, fitting.width);
    ASSERT_EQ(written.height, fitting.height);
    if (fitting.inverts) {
        EXPECT_TRUE(invertedExactly(written, readPixels(folder / "in.png")));
        return;
    }
    for (int y = 0; y < written.height; ++y) {
        for (int x = 0; x < written.width; ++x) {
            ASSERT_EQ(written.at(x, y), written.at(0, 0)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtTheDeviceLimit,
    ::testing::Values(FittingCase{"invert_on_the_hosts_images",
                                  {"render", "Invert", "-i", "{dir}/in.png", "-o", "{dir}/o.png"},
                                  kLargestWidth,
                                  kLargestHeight,
                                  true},
                      FittingCase{"invert_on_images_in_memory",
                                  {"render", "Invert", "-i", "{dir}/in.png", "-o", "{dir}/o.png",
                                   "--memory-images"},
                                  kLargestWidth,
                                  kLargestHeight,
                                  true},
                      FittingCase{"generator_at_the_largest_size",
                                  {"render", "SolidColor", "--size", "64x48", "-o", "{dir}/o.png"},
                                  kLargestWidth,
                                  kLargestHeight,
                                  false},
                      FittingCase{"time_slice_on_the_cpu",
                                  {"render", "TimeSlice", "-i", "{dir}/wide.#.png", "--frames", "1",
                                   "-o", "{dir}/o.png"},
                                  3 * kLargestWidth,
                                  kLargestHeight,
                                  false}),
    [](const auto& fitting) { return std::string(fitting.param.name); });

}  // namespace
}  // namespace vekt::testing
