// The OpenCL side as users see it: which device renders, choosing one, and a program that
// does not build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/opencl.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Each test gets a scratch folder of its own with a small in.png, and the devices as the test
// process lists them. The tests hold that list against what the program prints, so both processes
// have to see the same devices.
class OpenCLDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices = host::listDevices();
        // The skip returns from here and keeps the test body from running, so front() and back()
        // below are not called on an empty list.
        if (devices.empty()) GTEST_SKIP() << "this machine has no OpenCL device with image support";
        writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 0.75f, 1.0f}));
    }

    std::vector<host::DeviceInfo> devices;
    ScratchFolder folder;
};

TEST_F(OpenCLDevice, TheRenderSaysWhichDeviceItUses)
{
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // With no --device given, the first device listed is the one expected.
    EXPECT_NE(run.out.find("OpenCL device: " + devices.front().name), std::string::npos) << run.out;
}

TEST_F(OpenCLDevice, DeviceChoosesByPartOfTheName)
{
    // The last device, asked for by the second half of its name: a name of 10 characters is cut to
    // the 5 from index 5 on. With a single device this is also the default one.
    const std::string& name = devices.back().name;
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png"),
                                       "--device", name.substr(name.size() / 2)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("OpenCL device: " + name), std::string::npos) << run.out;
}

TEST_F(OpenCLDevice, DevicesListsEveryDevice)
{
    const ProgramRun run = vektRender({"devices"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const host::DeviceInfo& device : devices) {
        EXPECT_NE(run.out.find(device.name), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(device.platformName), std::string::npos) << run.out;
    }
}

TEST_F(OpenCLDevice, AProgramThatDoesNotBuildIsReportedWithItsBuildLog)
{
    // The preloaded shim adds an #error line to every program; sanitizers must let it go first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Options already set are kept in front, joined by a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0". When the variable is unset, only the added option is passed.
    RunSettings settings;
    settings.environment = {std::string("LD_PRELOAD=") + VEKT_BROKEN_BUILD_SHIM,
                            std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer + std::string(":") : "") +
                                "verify_asan_link_order=0"};
    const ProgramRun run =
        vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")}, settings);
    EXPECT_EQ(run.status, 1);
    // The first text names the effect that failed; the second has to come through from the build
    // log. A failed render must also leave no output file.
    EXPECT_NE(run.err.find("the OpenCL program of Invert did not build"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the test made this program fail to build"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

std::string contentsOf(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string rather than as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --opencl tells the host which form to hand: both give the same file; anything else is refused.
TEST_F(OpenCLDevice, ImagesAndBuffersWriteTheSameFile)
{
    const ProgramRun pattern = vektRender({"render", "TestPattern", "-o", folder.file("bars.png"), "--size", "40x24"});
    ASSERT_EQ(pattern.status, 0) << pattern.err;
    // The element type is std::string, not const char*, so that form + ".png" joins the two.
    for (const std::string form : {"images", "buffers"}) {
        const ProgramRun run = vektRender({"render", "Mirror", "-i", folder.file("bars.png"), "-o",
                                           folder.file(form + ".png"), "--set", "Angle=33", "--opencl", form});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Two unreadable files would compare equal as empty strings, so one is checked for content
    // first. The comparison covers every byte of the files, so whatever is stored beside the
    // pixels has to agree too.
    const std::string fromImages = contentsOf(folder / "images.png");
    EXPECT_FALSE(fromImages.empty());
    EXPECT_EQ(fromImages, contentsOf(folder / "buffers.png"));
    const ProgramRun refused = vektRender({"render", "Invert", "-i", folder.file("bars.png"), "-o",
                                           folder.file("no.png"), "--opencl", "textures"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("--opencl: textures not in {images,buffers}"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "no.png"));
}

}  // namespace
}  // namespace vekt::testing
