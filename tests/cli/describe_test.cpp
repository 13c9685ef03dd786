// describe as a user reads it: each parameter's script name, label, unit and meaning on its
// row, and what an effect says of itself.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/program.h"

namespace vekt::testing {
namespace {

// The row of the parameter table that starts with the script name.
std::string rowOf(const std::string& out, const std::string& scriptName)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  " + scriptName + " ")) return line;
    }
    return "";
}

struct Row {
    const char* plugin;
    const char* scriptName;
    std::vector<std::string> says;  // in this order along the row
};

class DescribeRows : public ::testing::TestWithParam<Row> {};

TEST_P(DescribeRows, GiveLabelUnitAndMeaning)
{
    const Row& c = GetParam();
    const ProgramRun run = vektRender({"describe", c.plugin});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string row = rowOf(run.out, c.scriptName);
    ASSERT_FALSE(row.empty()) << run.out;
    std::size_t at = 0;
    for (const std::string& said : c.says) {
        at = row.find(said, at);
        ASSERT_NE(at, std::string::npos) << "\"" << said << "\" not in order in: " << row;
        at += said.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, DescribeRows,
    ::testing::Values(Row{"Mirror", "Angle", {"Angle", "double", "degrees", "-180 to 180", "mirror's axis"}},
                      Row{"Mirror", "Center", {"Center", "2D double", "(0, 0) to (1, 1)", "the point the axis"}},
                      Row{"ClockWipe", "fangle", {"Feather angle", "double", "degrees", "soft band"}},
                      Row{"LinearWipe", "Transition", {"Transition", "0 shows SourceFrom", "runs from 0 to 1"}},
                      Row{"Sepia", "dBlendStrength", {"Blending strength", "0 to 1", "how much of the tint"}},
                      Row{"TimeSlice", "outputrows", {"Output Rows", "integer", "1 to 8", "from the bottom up"}}));

TEST(Describe, TimeSliceSaysHowManyFramesItReadsAndInWhichOrder)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    const ProgramRun run = vektRender({"describe", "TimeSlice"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The text is wrapped, so look at it as one line.
    std::string text = run.out;
    for (char& c : text) c = c == '\n' ? ' ' : c;
    EXPECT_NE(text.find("the default 4 x 4 grid reads the 16 frames F to F + 15"), std::string::npos) << run.out;
    EXPECT_NE(text.find("rows from the bottom up"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vekt::testing
