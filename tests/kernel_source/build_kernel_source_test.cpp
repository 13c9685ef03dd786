/*
 * Turns lists of token numbers back into kernel text and checks the result to the character. Each
 * test passes numbers through build, which pairs them with one small dictionary. A token is
 * followed by a single separator: a line break after every tenth entry, a space after the others,
 * the last one included.
 */
#include "framework/kernel_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vekt {
namespace {

// Entry 0 is an unused null, so a token number indexes the table directly; the count of 3 passed
// below leaves it out.
constexpr const char* dictionary[] = {nullptr, "a", "bb", "ccc"};

std::string build(const std::vector<std::uint8_t>& indices)
{
    return buildKernelSource({dictionary, 3, indices.data(), indices.size()});
}

// 1, 2, 3, 1, 2, 3, ...
std::vector<std::uint8_t> cycling(std::size_t count)
{
    std::vector<std::uint8_t> indices;
    for (std::size_t i = 0; i < count; ++i)
        indices.push_back(static_cast<std::uint8_t>(i % 3 + 1));
    return indices;
}

TEST(BuildKernelSource, TenEntriesMakeOneLineEndingInALineBreak)
{
    EXPECT_EQ(build(std::vector<std::uint8_t>(10, 1)), "a a a a a a a a a a\n");
}

TEST(BuildKernelSource, TheEleventhEntryStartsASecondLine)
{
    std::vector<std::uint8_t> indices(10, 1);
    indices.push_back(3);
    EXPECT_EQ(build(indices), "a a a a a a a a a a\nccc ");
}

TEST(BuildKernelSource, ARepeatedNumberRepeatsItsTextWithItsOwnSeparator)
{
    EXPECT_EQ(build({2, 2, 1, 2}), "bb bb a bb ");
}

TEST(BuildKernelSource, BreaksALineAfterEveryTenthOf267Entries)
{
    const std::string text = build(cycling(267));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
    EXPECT_EQ(text.back(), ' ');

    std::istringstream lines(text);
    std::vector<std::size_t> tokensPerLine;
    // getline drops the line break, so a full line has nine spaces between ten tokens.
    for (std::string line; std::getline(lines, line);)
        tokensPerLine.push_back(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1);
    std::vector<std::size_t> expected(26, 10);
    expected.push_back(8);  // seven tokens and the trailing space
    EXPECT_EQ(tokensPerLine, expected);
}

TEST(BuildKernelSource, LengthIsOneSeparatorPerEntryPlusTheTokenTexts)
{
    EXPECT_EQ(build({3, 1, 1, 2, 3, 3, 3}).size(), 7u + 3 + 1 + 1 + 2 + 3 + 3 + 3);
    // 267 entries are 89 rounds of the three tokens.
    EXPECT_EQ(build(cycling(267)).size(), 267u + 89 * (1 + 2 + 3));
}

}  // namespace
}  // namespace vekt
