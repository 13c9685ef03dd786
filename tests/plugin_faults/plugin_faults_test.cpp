// A bundle whose plug-ins crash, hang or let an exception out in any action the host sends
// outside a render (described, described in a context, an instance made, its clip preferences,
// the frames it needs, destroyed, unloaded), beside sound ones: vekt-render names each as the faulty
// plug-in with the action and what became of it, leaves it out, and goes on with the sound
// plug-ins of the same bundle and with every other. Plug-ins that crash only in actions the
// host never sends outside a render are usable.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

const std::string kFaulty = VEKT_FAULTY_PLUGINS;
const std::string kFaultyBundle = kFaulty + "/test.Faulty.ofx.bundle";

ProgramRun withFaulty(std::vector<std::string> arguments, const std::string& folder = kFaulty)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    arguments.insert(arguments.end(), {"--plugin-path", folder, "--plugin-path", bundleFolder().string()});
    return runProgram(arguments);
}

struct Fault {
    const char* identifier;
    const char* says;  // after "IDENTIFIER in BUNDLE "; the signal may be written "Aborted"
    bool failedHere = false;  // failed its action outright, which needs no child to tell
};

const char* const kAtFloat = ", sent to an instance in the filter context at float depth";

// The faulty plug-ins of the bundle, in the order they are found out in: the bundle's.
const std::vector<Fault>& faults()
{
    static const std::vector<Fault> listed = [] {
        static const std::string clipPreferences = std::string("OfxImageEffectActionGetClipPreferences") + kAtFloat;
        static const std::string framesNeeded = std::string("OfxImageEffectActionGetFramesNeeded") + kAtFloat;
        static const std::string crashInPreferences = "crashed in " + clipPreferences + " (Aborted)";
        static const std::string segvInFrames = "crashed in " + framesNeeded + " (Segmentation fault)";
        static const std::string threw =
            "let a C++ exception out of " + clipPreferences + " (no exception may leave a plug-in)";
        return std::vector<Fault>{
            {"com.vekt.test:CrashInContext", "crashed while it was described in the filter context (Aborted)"},
            {"com.vekt.test:CrashOnCreate", "crashed while an instance was made in the filter context (Aborted)"},
            {"com.vekt.test:CrashInClipPreferences", crashInPreferences.c_str()},
            {"com.vekt.test:SegvInFramesNeeded", segvInFrames.c_str()},
            {"com.vekt.test:ThrowInClipPreferences", threw.c_str()},
            {"com.vekt.test:CrashOnDestroy",
             "crashed in OfxActionDestroyInstance, sent to an instance in the filter context (Aborted)"},
            {"com.vekt.test:CrashInOddContext",
             "crashed in OfxImageEffectActionGetClipPreferences, sent to an instance in the odd one indeed context at "
             "float depth (Aborted)"},
            // Unloaded once the bundle's every plug-in has been tried, as the program ends.
            {"com.vekt.test:CrashOnUnload", "crashed while it was unloaded (Aborted)"},
            // Found when the bundle is loaded here, after every child.
            {"com.vekt.test:ThrowInDescribe",
             "did not load (kOfxStatFailed); it let a C++ exception out of OfxActionDescribe", true},
        };
    }();
    return listed;
}

std::string leftOut(const Fault& fault, const std::string& bundle = kFaultyBundle)
{
    return std::string(fault.identifier) + " in " + bundle + " " + fault.says +
           (fault.failedHere ? "" : ", so it is left out");
}

// Under AddressSanitizer a segmentation fault may be reported and end in an abort.
bool sameSaying(std::string actual, const std::string& expected)
{
    const std::string segv = "(Segmentation fault)";
    if (const auto at = expected.find(segv); at != std::string::npos) {
        if (const auto aborted = actual.find("(Aborted)"); aborted == at) actual.replace(aborted, 9, segv);
    }
    return actual == expected;
}

// What the faulty plug-ins crash in only, which the host never sends outside a render.
// What crashes only once its parameter is set (CrashOnLevel) is usable at its defaults.
const char* const kUsable[] = {"com.vekt.test:Sound", "com.vekt.test:CrashInTimeDomain",
                               "com.vekt.test:CrashInIsIdentity", "com.vekt.test:CrashInInstanceChanged",
                               "com.vekt.test:CrashOnLevel"};

TEST(PluginFaults, ListNamesEachFaultyPluginAndShowsTheUsableOnes)
{
    const ProgramRun run = withFaulty({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), faults().size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(sameSaying(lines[i], "vekt-render: note: " + leftOut(faults()[i]))) << lines[i];
        EXPECT_EQ(run.out.find(std::string(faults()[i].identifier) + " "), std::string::npos) << run.out;
    }
    for (const char* usable : kUsable) EXPECT_NE(run.out.find(usable), std::string::npos) << usable << run.out;
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
}

// Describing or rendering a faulty plug-in stops with its fault, by identifier or short name.
class UsingAFaultyPlugin : public ::testing::TestWithParam<Fault> {};

TEST_P(UsingAFaultyPlugin, SaysWhichPluginFailedInWhichActionAndHow)
{
    const std::string identifier = GetParam().identifier;
    const std::string shortName = identifier.substr(identifier.find(':') + 1);
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const std::vector<std::vector<std::string>> commands = {
        {"describe", identifier},
        {"render", shortName, "-i", folder.file("in.png"), "-o", folder.file("out.png")}};
    for (const auto& command : commands) {
        const ProgramRun run = withFaulty(command);
        EXPECT_EQ(run.status, 1) << run.err;
        const auto lines = run.errorLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(sameSaying(lines.back(), "vekt-render: cannot use " + command[1] + ": " + leftOut(GetParam())))
            << lines.back();
        EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UsingAFaultyPlugin, ::testing::ValuesIn(faults()), [](const auto& fault) {
    const std::string identifier = fault.param.identifier;
    return identifier.substr(identifier.find(':') + 1);
});

// The sound plug-in of the bundle, and those whose faults lie in actions never sent outside a
// render, describe and render.
class UsingAUsablePlugin : public ::testing::TestWithParam<const char*> {};

TEST_P(UsingAUsablePlugin, DescribesAndRenders)
{
    const ProgramRun described = withFaulty({"describe", GetParam()});
    ASSERT_EQ(described.status, 0) << described.err;
    EXPECT_NE(described.out.find(std::string("(") + GetParam() + ")"), std::string::npos) << described.out;
    EXPECT_NE(described.out.find("Clips (filter context): Output, Source"), std::string::npos) << described.out;

    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun rendered =
        withFaulty({"render", GetParam(), "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const PixelFile written = readPixels(folder / "out.png");
    EXPECT_NEAR(written.at(3, 3)[0], 0.5f, 1.0f / 255);
}

INSTANTIATE_TEST_SUITE_P(Usable, UsingAUsablePlugin, ::testing::ValuesIn(kUsable), [](const auto& usable) {
    const std::string identifier = usable.param;
    return identifier.substr(identifier.find(':') + 1);
});

// The values --set gives are tried away from vekt-render too, before its own instance meets
// them: a plug-in that crashes only at those is named, and nothing is written; at other values
// it renders.
TEST(PluginFaults, ACrashAtTheValuesSetIsNamedAndNothingIsWritten)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const auto render = [&](const std::string& value) {
        return withFaulty({"render", "CrashOnLevel", "-i", folder.file("in.png"), "-o", folder.file("out.png"),
                           "--set", "Level=" + value});
    };
    const ProgramRun crashing = render("1");
    EXPECT_EQ(crashing.status, 1) << crashing.err;
    EXPECT_EQ(crashing.err, "vekt-render: cannot use CrashOnLevel: com.vekt.test:CrashOnLevel in " + kFaultyBundle +
                                " crashed in OfxImageEffectActionGetClipPreferences" + kAtFloat +
                                " (Aborted), with the parameter values given\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));

    const ProgramRun sound = render("0");
    ASSERT_EQ(sound.status, 0) << sound.err;
    EXPECT_NEAR(readPixels(folder / "out.png").at(0, 0)[0], 0.5f, 1.0f / 255);
}

// An exception let out of the render action fails the frame, naming it, without unwinding
// through the host.
TEST(PluginFaults, AnExceptionOutOfARenderFailsTheFrame)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run =
        withFaulty({"render", "ThrowInRender", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.errorLines().back(), "vekt-render: Throw In Render could not render frame 0 (kOfxStatFailed): "
                                       "com.vekt.test:ThrowInRender let a C++ exception out of "
                                       "OfxImageEffectActionRender");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

TEST(PluginFaults, DoNotStopARenderOfAnotherPlugin)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run = withFaulty({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / "out.png");
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
}

// A plug-in that never returns from the frames it needs is given up on after a step's time,
// named, and the sound plug-in of its bundle is listed.
TEST(PluginFaults, APluginHangingInAnActionIsGivenUpOnAndTheSoundOneListed)
{
    const std::string folderOfHanging = VEKT_FAULTY_HANGING_PLUGINS;
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun listed = withFaulty({"list"}, folderOfHanging);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Fault hang{"com.vekt.test:HangInFramesNeeded",
                     "did not finish in OfxImageEffectActionGetFramesNeeded, sent to an instance in the filter context "
                     "at float depth, given up after 15 seconds"};
    EXPECT_EQ(listed.err, "vekt-render: note: " + leftOut(hang, folderOfHanging + "/test.FaultyHanging.ofx.bundle") + "\n");
    EXPECT_NE(listed.out.find("com.vekt.test:Sound"), std::string::npos) << listed.out;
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
