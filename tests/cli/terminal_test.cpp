// What the program prints around its work: a progress bar on a terminal, a line per frame and a
// summary elsewhere, and help for every command and option.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// A log line's wall-clock time: 2027-01-04T14:30:05.123+0000.
const std::string kTimeStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{4}";

// Each test gets a fixture object of its own, and so a fresh folder: the test that spoils an input
// frame can't affect the others.
class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int frame = 1; frame <= 3; ++frame) {
            writeTestImage(folder / ("in." + std::to_string(frame) + ".png"), 4, 4, uniform({0, 0, 0, 1}));
        }
    }

    ProgramRun render(const RunSettings& settings, const std::vector<std::string>& more = {})
    {
        // No --frames is given, so the three inputs on disk decide what is rendered; the counts of
        // 3 in the tests rest on that. Each # stands for the frame number without padding, as
        // SetUp names the files.
        std::vector<std::string> arguments = {
            "render", "Invert", "-i", folder.file("in.#.png"), "-o", folder.file("out.#.png")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return vektRender(arguments, settings);
    }

    ScratchFolder folder;
};

TEST_F(Progress, IsDrawnOnATerminal)
{
    RunSettings settings;
    settings.terminal = true;
    const ProgramRun run = render(settings);
    ASSERT_EQ(run.status, 0) << run.out;
    // The bar starts with a carriage return, so that it overwrites itself on one line. Only the
    // finished state is looked for: all 30 cells filled at 3/3.
    EXPECT_NE(run.out.find("\r[" + std::string(30, '#') + "] 3/3 frames"), std::string::npos) << run.out;
}

// A farm's log: no bar, but a line for each frame as it is written and a summary at the end.
TEST_F(Progress, IsALinePerFrameAndASummaryInAPipe)
{
    const ProgramRun run = render({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    const auto lines = run.errorLines();
    // Three frame lines and the summary. This must hold before lines[3] is read below.
    ASSERT_EQ(lines.size(), 4u) << run.err;
    double frameSeconds = 0;
    for (int frame = 1; frame <= 3; ++frame) {
        const std::regex written(kTimeStamp + " frame " + std::to_string(frame) +
                                 " written in ([0-9]+\\.[0-9]{2}) s \\(" + std::to_string(frame) +
                                 " of 3\\): (.*)");
        std::smatch match;
        // The match has to succeed before its groups are used, since std::stod throws on empty
        // text.
        ASSERT_TRUE(std::regex_match(lines[frame - 1], match, written)) << lines[frame - 1];
        frameSeconds += std::stod(match[1]);
        EXPECT_EQ(match[2], folder.file("out." + std::to_string(frame) + ".png"));
    }
    std::smatch summary;
    ASSERT_TRUE(std::regex_match(
        lines[3], summary,
        std::regex(kTimeStamp + " 3 frames written in ([0-9]+\\.[0-9]{2}) s, ([0-9]+\\.[0-9]{2}) s a frame")))
        << lines[3];
    const double total = std::stod(summary[1]);
    // Times are printed to two decimals, so each can be off by 0.005 s: three frames and the total
    // together make the 0.02 s allowed.
    EXPECT_GE(total + 0.02, frameSeconds) << "the frames took longer than the whole render";
    // Dividing the rounded total by 3 leaves an error of at most about 0.002 s, and the printed
    // average adds 0.005 s, which stays within 0.01 s.
    EXPECT_NEAR(std::stod(summary[2]), total / 3, 0.01);
}

TEST_F(Progress, IsSilencedByQuiet)
{
    const ProgramRun piped = render({}, {"--quiet"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    RunSettings terminal;
    terminal.terminal = true;
    const ProgramRun shown = render(terminal, {"-q"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    // Nothing but errors, not even the files written on standard output.
    EXPECT_EQ(shown.out, "") << shown.out;
}

// A render that fails halfway tells what it wrote before the failure, and gives no summary.
TEST_F(Progress, ALogShowsTheFramesWrittenBeforeAFailure)
{
    // Replaces the valid image SetUp wrote, so frame 1 still renders and frame 2 can't be read.
    std::ofstream(folder / "in.2.png") << "not an image";
    const ProgramRun run = render({});
    EXPECT_EQ(run.status, 1);
    const auto lines = run.errorLines();
    // One line for frame 1 and one for the error: this count is what rules out a summary or a line
    // for frame 3.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_TRUE(std::regex_search(lines[0], std::regex("^" + kTimeStamp + " frame 1 written in "))) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("vekt-render: ")) << lines[1];
    EXPECT_NE(lines[1].find("in.2.png"), std::string::npos) << lines[1];
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores. The texts in explains are sought as plain substrings, in any order.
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

// The demo case asks for "Example:", which "Examples:" would not satisfy, as the s comes before
// the colon.
INSTANTIATE_TEST_SUITE_P(
    Commands, Help,
    ::testing::Values(
        HelpCase{"program", {"--help"}, {"render", "list", "describe", "devices", "demo", "Exit status", "Examples:"}},
        HelpCase{"render",
                 {"render", "--help"},
                 {"-i,--input", "--from", "--to", "-o,--output", "--frames", "--size", "--set", "--depth",
                  "--device", "--plugin-path", "-q,--quiet", "NAME@FRAME=VALUE", "Examples:"}},
        HelpCase{"demo", {"demo", "--help"}, {"FOLDER", "--size", "--device", "--plugin-path", "Example:"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
