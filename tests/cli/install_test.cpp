// `cmake --install` with a prefix of the user's: the bundles go into the prefix and the
// program into its bin folder, where it finds them without being told.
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
}

}  // namespace
}  // namespace vekt::testing
