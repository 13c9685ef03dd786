// `list` and `describe`: what the program says about the plug-ins it finds.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/program.h"

namespace vekt::testing {
namespace {

// Runs the list and describe commands and checks what they print and how they exit. Each test
// takes the ProgramRun from vektRender, checks its status, then picks the output apart: linesOf
// cuts it into lines, and listedRow builds on that to return one plug-in's row as separate words.
// Tests that need a plug-in other than Invert ask for it with VEKT_REQUIRE_PLUGIN before they run
// anything.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The words of the line of `list` that starts with `name`.
std::vector<std::string> listedRow(const std::string& listing, const std::string& name)
{
    for (const std::string& line : linesOf(listing)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        // The whole first word must match, so a longer name that merely begins with `name` is
        // passed over. A blank line gives no words, and front() must not be called on it.
        if (!row.empty() && row.front() == name) return row;
    }
    return {};
}

TEST(List, ShowsNameIdentifierLabelGroupAndContexts)
{
    const ProgramRun run = vektRender({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Splitting at white space makes the column widths irrelevant here, but it works only while no
    // column of this row contains a space.
    EXPECT_EQ(listedRow(run.out, "Invert"),
              (std::vector<std::string>{"Invert", "com.vekt.corvane:Invert", "Invert", "Vekt\\Creative",
                                        "general,filter"}));
}

TEST(List, MarksHiddenPlugins)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    const ProgramRun run = vektRender({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto row = listedRow(run.out, "TimeSlice");
    ASSERT_FALSE(row.empty()) << run.out;
    EXPECT_EQ(row.back(), "hidden");
    EXPECT_NE(listedRow(run.out, "Invert").back(), "hidden");
}

class DescribeByName : public ::testing::TestWithParam<std::string> {};

TEST_P(DescribeByName, ListsEveryParameterWithLabelTypeRangeAndDefault)
{
    const ProgramRun run = vektRender({"describe", GetParam()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Invert (com.vekt.corvane:Invert)");
    const auto parameter = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("BlendAmount") != std::string::npos; });
    ASSERT_NE(parameter, lines.end()) << run.out;
    // The full row is compared, padding included, so a change to the column widths or the wording
    // fails here.
    EXPECT_EQ(*parameter, "  BlendAmount  Blend amount  double        0 to 1  1        how much of the inverse to "
                          "show: 1 the negative, 0 the source, 0.5 flat grey");
    EXPECT_NE(run.out.find("vekt-render render Invert -i INPUT -o OUTPUT"), std::string::npos) << run.out;
}

// All four spellings must reach the same plug-in, since the test expects one heading whichever was
// given.
INSTANTIATE_TEST_SUITE_P(Names, DescribeByName,
                         ::testing::Values("Invert", "invert", "com.vekt.corvane:Invert", "vekt.Invert"));

TEST(Describe, ListsTheOptionsOfAChoice)
{
    VEKT_REQUIRE_PLUGIN("vekt.ColorBalance");
    const ProgramRun run = vektRender({"describe", "ColorBalance"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* option : {"0 = Highlights", "1 = Midtones", "2 = Shadow"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option << " in\n" << run.out;
    }
}

TEST(Describe, AnUnknownNameGetsNearMatches)
{
    const ProgramRun run = vektRender({"describe", "invrt"});
    EXPECT_EQ(run.status, 2);
    // Comparing the whole list also checks that nothing else is said on the error stream.
    EXPECT_EQ(run.errorLines(),
              (std::vector<std::string>{"vekt-render: unknown plug-in \"invrt\"; did you mean Invert? "
                                        "(vekt-render list shows them all)"}));
}

}  // namespace
}  // namespace vekt::testing
