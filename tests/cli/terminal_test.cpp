// What the program prints around its work: a progress bar on a terminal and none elsewhere,
// and help for every command and option.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int frame = 1; frame <= 3; ++frame) {
            writeTestImage(folder / ("in." + std::to_string(frame) + ".png"), 4, 4, uniform({0, 0, 0, 1}));
        }
    }

    ProgramRun render(const RunSettings& settings)
    {
        return vektRender({"render", "Invert", "-i", folder.file("in.#.png"), "-o", folder.file("out.#.png")}, settings);
    }

    ScratchFolder folder;
};

TEST_F(Progress, IsDrawnOnATerminal)
{
    RunSettings settings;
    settings.terminal = true;
    const ProgramRun run = render(settings);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\r[" + std::string(30, '#') + "] 3/3 frames"), std::string::npos) << run.out;
}

TEST_F(Progress, IsNotWrittenToAPipe)
{
    const ProgramRun run = render({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
}

struct HelpCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> explains;
};

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, ExplainsEveryOptionWithExamples)
{
    const ProgramRun run = vektRender(GetParam().arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& text : GetParam().explains) {
        EXPECT_NE(run.out.find(text), std::string::npos) << "\"" << text << "\" not in\n" << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Help,
    ::testing::Values(
        HelpCase{"program", {"--help"}, {"render", "list", "describe", "devices", "demo", "Exit status", "Examples:"}},
        HelpCase{"render",
                 {"render", "--help"},
                 {"-i,--input", "--from", "--to", "-o,--output", "--frames", "--size", "--set", "--depth",
                  "--device", "--plugin-path", "NAME@FRAME=VALUE", "Examples:"}},
        HelpCase{"demo", {"demo", "--help"}, {"FOLDER", "--size", "--device", "--plugin-path", "Example:"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
