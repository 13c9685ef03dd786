// vekt-render as a host without OpenCL: with --memory-images every GPU effect gets its images in
// memory and renders on its own OpenCL device, writing what the OpenCL path writes; where it
// cannot, the user is told why and no file is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/opencl.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

class MemoryImagesCommand : public ::testing::Test {
protected:
    // A skip here also keeps the test's body from running, so the tests may call devices.front()
    // without checking for an empty list.
    void SetUp() override
    {
        devices = host::listDevices();
        if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
        // Red rises with x from 0 to 1 over 37 columns and green with y over 21 rows, so a flipped
        // or shifted result differs. Blue repeats through sevenths: at (5, 4), 20 % 7 is 6, which
        // gives 1. Floats keep these values from being rounded to eight bits.
        writeTestImage(folder / "in.exr", 37, 21,
                       [](int x, int y) {
                           return Rgba{static_cast<float>(x) / 36.0f, static_cast<float>(y) / 20.0f,
                                       static_cast<float>((x * y) % 7) / 6.0f, 1.0f};
                       },
                       OIIO::TypeDesc::FLOAT);
    }

    std::vector<host::DeviceInfo> devices;
    ScratchFolder folder;
};

TEST_F(MemoryImagesCommand, WritesWhatTheOpenCLPathWritesAndSaysWhichDevice)
{
    // The effect's name also goes into the names of both output files, so a second command with
    // the same effect would write over the first one's.
    struct Command {
        std::string effect;
        std::vector<std::string> inputs;
    };
    // Covers effects with one input, with two inputs and a parameter, and with none, where the
    // size has to be given instead.
    const std::vector<Command> commands = {
        {"Invert", {"-i", folder.file("in.exr")}},
        {"Pixelate", {"-i", folder.file("in.exr")}},
        {"LinearWipe", {"--from", folder.file("in.exr"), "--to", folder.file("in.exr"), "--set",
                        "Transition=0.4"}},
        {"TestPattern", {"--size", "37x21"}},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.effect);
        std::vector<std::string> arguments = {"render", command.effect};
        arguments.insert(arguments.end(), command.inputs.begin(), command.inputs.end());
        // Both command lines start from the same arguments and differ only in the output file and
        // --memory-images, so a difference in pixels comes from the path taken.
        std::vector<std::string> withOpenCL = arguments;
        withOpenCL.insert(withOpenCL.end(), {"-o", folder.file(command.effect + "_cl.exr")});
        std::vector<std::string> inMemory = arguments;
        inMemory.insert(inMemory.end(),
                        {"-o", folder.file(command.effect + "_mem.exr"), "--memory-images"});

        const ProgramRun expected = vektRender(withOpenCL);
        const ProgramRun actual = vektRender(inMemory);
        ASSERT_EQ(expected.status, 0) << expected.err;
        ASSERT_EQ(actual.status, 0) << actual.err;
        // No --device is given, so the first device listed is the one expected to be named.
        EXPECT_NE(actual.out.find("own OpenCL device: " + devices.front().name), std::string::npos)
            << actual.out;
        EXPECT_EQ(readPixels(folder / (command.effect + "_mem.exr")),
                  readPixels(folder / (command.effect + "_cl.exr")));
    }
}

// SetUp has already found a device, so the error must come from the name that matches none and not
// from a machine without OpenCL.
TEST_F(MemoryImagesCommand, ADeviceThatIsNotThereIsNamedAndNothingIsWritten)
{
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.exr"), "-o",
                                       folder.file("out.exr"), "--memory-images", "--device",
                                       "no device is named like this"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("no OpenCL device found whose name contains \"no device is named like "
                           "this\""),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.exr"));
}

TEST_F(MemoryImagesCommand, AProgramThatDoesNotBuildIsReportedWithItsBuildLog)
{
    // The preloaded shim adds an #error line to every program; sanitizers must let it go first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    RunSettings settings;
    // The preloaded shim comes before the sanitizer's runtime, which otherwise insists on being
    // first. Options already set are kept in front: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0", and with none set only the last part is passed.
    settings.environment = {std::string("LD_PRELOAD=") + VEKT_BROKEN_BUILD_SHIM,
                            std::string("ASAN_OPTIONS=") +
                                (sanitizer != nullptr ? sanitizer + std::string(":") : "") +
                                "verify_asan_link_order=0"};
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.exr"), "-o",
                                       folder.file("out.exr"), "--memory-images"},
                                      settings);
    EXPECT_EQ(run.status, 1);
    // Three parts of the report are checked: the effect and frame that failed, the reason, and the
    // text of the shim's #error, which shows that the build log itself reaches the user.
    EXPECT_NE(run.err.find("Invert could not render frame 0"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("did not build"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the test made this program fail to build"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.exr"));
}

}  // namespace
}  // namespace vekt::testing
