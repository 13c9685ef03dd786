/*
 * Feeds small hand-made tables to the checker and compares the sentences it returns. One test
 * expects no violations from valid tables; the parameterised one breaks a rule per case and looks
 * for that rule's exact sentence. The limit of 255 tokens has a test of its own because its tables
 * are built in a loop.
 */
#include "tests/kernel_source/kernel_source_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vekt::testing {
namespace {

std::vector<std::string> violations(const std::vector<const char*>& tokens, const std::vector<std::uint8_t>& indices)
{
    // The count leaves out entry 0, so tokens needs at least that one element; an empty vector
    // would make the subtraction wrap around.
    return kernelSourceViolations({tokens.data(), tokens.size() - 1, indices.data(), indices.size()});
}

TEST(KernelSourceChecker, AcceptsTablesThatKeepTheRules)
{
    EXPECT_EQ(violations({nullptr, "a", "bb", "'\\''"}, {1, 2, 1, 3, 3, 2}), std::vector<std::string>{});
}

// One faulty pair of tables and the sentence that must be among those reported.
struct BrokenCase {
    std::string name;
    std::vector<const char*> tokens;
    std::vector<std::uint8_t> indices;
    std::string violation;
};

class KernelSourceCheckerFinds : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(KernelSourceCheckerFinds, TheBrokenRule)
{
    // Searches the list instead of comparing all of it, because one fault can break several rules:
    // the case without tokens has no token numbers either.
    const std::vector<std::string> found = violations(GetParam().tokens, GetParam().indices);
    EXPECT_NE(std::find(found.begin(), found.end(), GetParam().violation), found.end())
        << ::testing::PrintToString(found);
}

// The last argument turns each case's name into part of the test's name, so the names must be
// unique and made of letters and digits. In FirstNumberNotOne nothing has been seen yet, so 1 is
// the one number allowed and the 2 is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelSourceCheckerFinds,
    ::testing::Values(
        BrokenCase{"NoTokens", {nullptr}, {}, "token count 0 is not from 1 to 255"},
        BrokenCase{"NoIndices", {nullptr, "a"}, {}, "there are no token numbers"},
        BrokenCase{"EntryZeroSet", {"z", "a"}, {1}, "entry 0 is not null"},
        BrokenCase{"FirstNumberNotOne", {nullptr, "a", "b"}, {2, 1}, "entry 0 (2) is not numbered by first appearance"},
        BrokenCase{"NumberSkipsAhead", {nullptr, "a", "b", "c"}, {1, 3, 2}, "entry 1 (3) is not numbered by first appearance"},
        BrokenCase{"NumberZero", {nullptr, "a"}, {1, 0}, "entry 1 (0) is out of range"},
        BrokenCase{"NumberAboveCount", {nullptr, "a"}, {1, 2}, "entry 1 (2) is out of range"},
        BrokenCase{"RepeatedToken", {nullptr, "a", "a"}, {1, 2}, "token 2 repeats an earlier token"},
        BrokenCase{"TokenWithSpace", {nullptr, "a b"}, {1}, "token 1 contains white space"},
        BrokenCase{"TokenWithLineBreak", {nullptr, "a\n"}, {1}, "token 1 contains white space"},
        BrokenCase{"EmptyToken", {nullptr, ""}, {1}, "token 1 is empty"},
        BrokenCase{"NullToken", {nullptr, nullptr}, {1}, "token 1 is null"},
        BrokenCase{"UnusedToken", {nullptr, "a", "b"}, {1, 1}, "token 2 is never used"}),
    [](const ::testing::TestParamInfo<BrokenCase>& testInfo) { return testInfo.param.name; });

TEST(KernelSourceChecker, FindsMoreThan255Tokens)
{
    std::vector<std::string> texts;
    std::vector<const char*> tokens = {nullptr};
    std::vector<std::uint8_t> indices;
    // All the strings are stored before any pointer to them is taken, since a growing vector moves
    // its strings and could leave earlier c_str pointers dangling.
    for (int i = 0; i < 256; ++i)
        texts.push_back("t" + std::to_string(i));
    for (const std::string& text : texts)
        tokens.push_back(text.c_str());
    // Stops at 255, the largest number a byte can hold. Token 256 is therefore also reported as
    // unused, which the search below tolerates.
    for (int i = 1; i <= 255; ++i)
        indices.push_back(static_cast<std::uint8_t>(i));
    const std::vector<std::string> found = violations(tokens, indices);
    EXPECT_NE(std::find(found.begin(), found.end(), "token count 256 is not from 1 to 255"), found.end())
        << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace vekt::testing
