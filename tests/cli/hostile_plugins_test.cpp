// Broken plug-ins on the search path: one whose record has no main entry point, one that
// crashes when loaded, one that ends the process while described, and a folder of links to
// itself. None of them may stop a render of a good plug-in, `list` names each and goes on, and
// asking for a broken one fails with one message saying what is wrong with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

const std::filesystem::path brokenPlugins = VEKT_BROKEN_PLUGINS;

// The broken folders first, so that every search meets them before the good bundles, which the
// program finds beside itself.
std::vector<std::string> withBrokenPlugins(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    for (const char* broken : {"NullEntry", "CrashOnLoad", "ExitOnDescribe"}) {
        arguments.insert(arguments.end(), {"--plugin-path", (brokenPlugins / broken).string()});
    }
    return arguments;
}

class BrokenPluginsOnThePath : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenPluginsOnThePath, DoNotStopARenderOfAGoodOne)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run =
        runProgram(withBrokenPlugins({"render", GetParam(), "-i", folder.file("in.png"), "-o", folder.file("out.png")}));
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / "out.png");
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
    EXPECT_NEAR(written.at(0, 0)[2], 0.0f, 1.0f / 255);
}

// By bundle name only that bundle is loaded; by identifier every bundle is, the broken ones
// each in a process of its own.
INSTANTIATE_TEST_SUITE_P(Names, BrokenPluginsOnThePath, ::testing::Values("Invert", "vekt.Invert", "com.vekt.corvane:Invert"),
                         [](const auto& name) {
                             std::string text = name.param;
                             std::replace_if(text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return text;
                         });

TEST(BrokenPlugins, ListNamesEachAndShowsTheRest)
{
    const ProgramRun run = runProgram(withBrokenPlugins({"list"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_NE(lines[0].find("test.NullEntry.ofx: plug-in 0 (com.vekt.test:NullEntry) has no main entry point"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("test.CrashOnLoad.ofx.bundle crashed while it was loaded or described (Aborted)"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("test.ExitOnDescribe.ofx.bundle ended the program while it was loaded or described"),
              std::string::npos)
        << lines[2];
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("vekt-render: note: ")) << line;
}

struct BrokenChoice {
    const char* name;
    const char* says;
};

class ChoosingABrokenPlugin : public ::testing::TestWithParam<BrokenChoice> {};

TEST_P(ChoosingABrokenPlugin, FailsWithOneMessageSayingWhy)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run =
        runProgram(withBrokenPlugins({"render", GetParam().name, "-i", folder.file("in.png"), "-o", folder.file("out.png")}));
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with(std::string("vekt-render: cannot use ") + GetParam().name + ": ")) << lines.front();
    EXPECT_NE(lines.front().find(GetParam().says), std::string::npos) << lines.front();
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"in.png"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoosingABrokenPlugin,
                         ::testing::Values(BrokenChoice{"NullEntry", "has no main entry point"},
                                           BrokenChoice{"CrashOnLoad", "crashed while it was loaded or described (Aborted)"},
                                           BrokenChoice{"ExitOnDescribe", "ended the program while it was loaded or described"}),
                         [](const auto& choice) { return std::string(choice.param.name); });

struct BrokenOrder {
    const char* name;
    // The folders searched, in order: broken ones by name, "Good" for this build's bundles.
    std::vector<std::string> folders;
    bool oneCore;                     // run on one core: one describing child at a time
};

class ListingBrokenPlugins : public ::testing::TestWithParam<BrokenOrder> {};

// The bundles are described side by side, as many at once as there are cores, but heard and
// reported in the order they were found, and each broken one is still named and left out.
TEST_P(ListingBrokenPlugins, NamesThemInTheOrderTheyAreFoundAndListsTheGoodOnesAsAlone)
{
    const std::map<std::string, std::string> says = {
        {"NullEntry", "has no main entry point"},
        {"CrashOnLoad", "crashed while it was loaded or described (Aborted)"},
        {"ExitOnDescribe", "ended the program while it was loaded or described"}};
    std::vector<std::string> command;
    if (GetParam().oneCore) command = {"taskset", "--cpu-list", "0"};
    command.insert(command.end(), {VEKT_RENDER_PROGRAM, "list"});
    std::vector<std::string> broken;
    for (const std::string& folder : GetParam().folders) {
        if (folder != "Good") broken.push_back(folder);
        const auto path = folder == "Good" ? bundleFolder() : brokenPlugins / folder;
        command.insert(command.end(), {"--plugin-path", path.string()});
    }
    const ProgramRun run = runProgram(command);
    ASSERT_EQ(run.status, 0) << run.err;
    const ProgramRun alone = runProgram({VEKT_RENDER_PROGRAM, "list"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(run.out, alone.out);
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), broken.size()) << run.err;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_NE(lines[index].find("test." + broken[index] + ".ofx"), std::string::npos) << lines[index];
        EXPECT_NE(lines[index].find(says.at(broken[index])), std::string::npos) << lines[index];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListingBrokenPlugins,
    ::testing::Values(BrokenOrder{"CrashFirst", {"CrashOnLoad", "ExitOnDescribe", "NullEntry"}, false},
                      BrokenOrder{"ExitFirst", {"ExitOnDescribe", "NullEntry", "CrashOnLoad"}, false},
                      BrokenOrder{"AmongTheGood", {"NullEntry", "Good", "ExitOnDescribe", "CrashOnLoad"}, false},
                      BrokenOrder{"OneCore", {"ExitOnDescribe", "CrashOnLoad", "NullEntry"}, true}),
    [](const auto& order) { return std::string(order.param.name); });

// Three links to itself in every folder: a walk that followed them would visit 3^40 folders.
TEST(PluginSearch, FollowsEachRealFolderOnce)
{
    ScratchFolder folder;
    const auto plugins = folder / "plugins";
    std::filesystem::create_directories(plugins / "inner");
    for (const auto& place : {plugins, plugins / "inner"}) {
        for (const char* link : {"again", "once_more", "and_again"}) {
            std::filesystem::create_directory_symlink(place, place / link);
        }
    }
    std::filesystem::create_directory_symlink(bundleFolder() / "vekt.Invert.ofx.bundle", plugins / "inner" / "vekt.Invert.ofx.bundle");
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "list", "--plugin-path", plugins.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.errorLines().empty()) << run.err;
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vekt::testing
