// A bundle whose plug-ins crash past describe, when described in a context or made an instance
// of, beside a sound one: vekt-render names each as the faulty plug-in and what it was doing,
// leaves it out, and goes on with the sound plug-in of the same bundle and with every other.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

const std::string kFaulty = VEKT_FAULTY_PLUGINS;

ProgramRun withFaulty(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    arguments.insert(arguments.end(), {"--plugin-path", kFaulty, "--plugin-path", bundleFolder().string()});
    return runProgram(arguments);
}

const char* const kInContext =
    "com.vekt.test:CrashInContext in " VEKT_FAULTY_PLUGINS
    "/test.Faulty.ofx.bundle crashed while it was described in the filter context (Aborted), so it is "
    "left out";
const char* const kOnCreate =
    "com.vekt.test:CrashOnCreate in " VEKT_FAULTY_PLUGINS
    "/test.Faulty.ofx.bundle crashed while an instance was made in the filter context (Aborted), so it "
    "is left out";

TEST(PluginFaults, ListNamesEachFaultyPluginAndShowsTheSoundOne)
{
    const ProgramRun run = withFaulty({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], std::string("vekt-render: note: ") + kInContext);
    EXPECT_EQ(lines[1], std::string("vekt-render: note: ") + kOnCreate);
    EXPECT_NE(run.out.find("com.vekt.test:Sound"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("CrashInContext"), std::string::npos) << run.out;
}

struct Named {
    const char* name;
    const char* says;  // empty: described
};

class DescribingFromTheFaultyBundle : public ::testing::TestWithParam<Named> {};

TEST_P(DescribingFromTheFaultyBundle, SaysWhichPluginFailedAndHowOrDescribesTheSoundOne)
{
    const ProgramRun run = withFaulty({"describe", GetParam().name});
    if (std::string(GetParam().says).empty()) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Sound (com.vekt.test:Sound)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Clips (filter context): Output, Source"), std::string::npos) << run.out;
        return;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = run.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("vekt-render: cannot use ") + GetParam().name + ": " + GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(Names, DescribingFromTheFaultyBundle,
                         ::testing::Values(Named{"com.vekt.test:CrashInContext", kInContext},
                                           Named{"CrashOnCreate", kOnCreate}, Named{"Sound", ""},
                                           Named{"com.vekt.test:Sound", ""}),
                         [](const auto& named) {
                             std::string text = named.param.name;
                             for (char& c : text) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return text;
                         });

TEST(PluginFaults, DoNotStopARenderOfAnotherPlugin)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run = withFaulty({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / "out.png");
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
}

const std::string kOdd = VEKT_ODD_PLUGINS;

// A million plug-ins claimed: the first thousand are tried, the records missing among them
// named three times and then summed up, and the one real plug-in is listed.
TEST(OddBundles, AMillionPluginsClaimedAreSummedUp)
{
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "list", "--plugin-path", kOdd + "/Million"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("com.vekt.test:Million"), std::string::npos) << run.out;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 5u) << run.err;
    EXPECT_NE(lines[0].find("test.Million.ofx.bundle claims 1000000 plug-ins; only the first 1000 are used"),
              std::string::npos)
        << lines[0];
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(lines[i].find("has no plug-in " + std::to_string(i)), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[4].find("996 more of its plug-ins have no usable record"), std::string::npos) << lines[4];
}

// A plug-in that never returns from setHost is given up on after one step's time, named, and
// the rest of the path is used.
TEST(OddBundles, APluginHangingInSetHostIsGivenUpOnAndNamed)
{
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram(
        {VEKT_RENDER_PROGRAM, "list", "--plugin-path", kOdd + "/Hang", "--plugin-path", bundleFolder().string()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("com.vekt.test:HangInSetHost in " + kOdd +
                            "/Hang/test.Hang.ofx.bundle did not finish while it was loaded or described, given up "
                            "after 15 seconds, so it is left out"),
              std::string::npos)
        << lines[0];
}

// The search is bounded: from the top of a deep tree it goes no deeper than its limit and
// says so, and a bundle within reach is still found.
TEST(PluginSearchLimits, ADeepTreeIsSearchedToTheLimitAndSaysSo)
{
    ScratchFolder folder;
    std::filesystem::path deep = folder.path() / "top";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directory_symlink(kFaulty + "/test.Faulty.ofx.bundle", deep / "test.Faulty.ofx.bundle");
    for (int level = 0; level < 20; ++level) deep /= "d";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directory_symlink(kOdd + "/Million/test.Million.ofx.bundle", deep / "test.Million.ofx.bundle");
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "list", "--plugin-path", folder.file("top")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("com.vekt.test:Sound"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("com.vekt.test:Million"), std::string::npos) << run.out;
    const auto lines = run.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "vekt-render: note: the search of " + folder.file("top") +
                                 " went no deeper than 12 folders; bundles below that are not used (name their own "
                                 "folder to search it)");
}

// Links lead out of the folder searched, as when a vendor's folder is linked into the standard
// one: the bundles behind a link to a folder are found, and so is a linked bundle.
TEST(PluginSearchLimits, LinksToFoldersElsewhereAreFollowed)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "plugins");
    std::filesystem::create_directory_symlink(kFaulty, folder / "plugins" / "elsewhere");
    std::filesystem::create_directory_symlink(kOdd + "/Million/test.Million.ofx.bundle",
                                              folder / "plugins" / "test.Million.ofx.bundle");
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "list", "--plugin-path", folder.file("plugins")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("com.vekt.test:Sound"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("com.vekt.test:Million"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vekt::testing
