// `cmake --install` with a prefix of the user's: the bundles go into the prefix, the program
// into its bin folder, where it finds them without being told, and its image-file module into
// lib/vekt.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

TEST(Install, PutsTheProgramBesideTheBundlesItFinds)
{
    if (std::string(VEKT_PROGRAM_INSTALL_DIR).size() > 0) {
        GTEST_SKIP() << "VEKT_PROGRAM_INSTALL_DIR is set, so the program would not go under the prefix";
    }
    ScratchFolder prefix;
    const ProgramRun install = runProgram({VEKT_CMAKE, "--install", VEKT_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::filesystem::path bundle = prefix / "vekt.Invert.ofx.bundle";
    EXPECT_TRUE(std::filesystem::exists(bundle / "Contents" / "Linux-x86-64" / "vekt.Invert.ofx"));

    const ProgramRun describe = runProgram({(prefix / "bin" / "vekt-render").string(), "describe", "Invert"},
                                           {.environment = {"OFX_PLUGIN_PATH="}});
    ASSERT_EQ(describe.status, 0) << describe.err;
    EXPECT_NE(describe.out.find("Bundle:    " + bundle.string() + "\n"), std::string::npos) << describe.out;

    // The image-file module goes where the installed program looks for it, and it renders.
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "lib" / "vekt" / "libvekt-image-files.so"));
    writeTestImage(prefix / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun render = runProgram({(prefix / "bin" / "vekt-render").string(), "render", "Invert", "-i",
                                          prefix.file("in.png"), "-o", prefix.file("out.png")},
                                         {.environment = {"OFX_PLUGIN_PATH="}});
    ASSERT_EQ(render.status, 0) << render.err;
    const PixelFile written = readPixels(prefix / "out.png");
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
    EXPECT_NEAR(written.at(0, 0)[2], 0.0f, 1.0f / 255);
}

}  // namespace
}  // namespace vekt::testing
