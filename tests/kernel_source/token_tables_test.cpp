/*
 * Runs kernel text through tokenize and makeTokenTables and checks the dictionary and the
 * byte-sized numbers that come out. Numbers start at 1, in order of first appearance, so number n
 * stands for dictionary[n - 1]. The limit is tested from both sides: 255 distinct tokens pass and
 * the next one throws.
 */
#include "tools/kernel_tokenizer/token_tables.h"

#include "tools/kernel_tokenizer/kernel_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekt::kernel_tokenizer {
namespace {

// t0 t1 ... t<count - 1>, ten to a line.
std::string distinctIdentifiers(std::size_t count)
{
    std::string source;
    for (std::size_t i = 0; i < count; ++i)
        source += "t" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    return source;
}

TEST(TokenTables, NumbersTokensByFirstAppearance)
{
    const TokenTables tables = makeTokenTables(tokenize("b a b c\na b"));
    EXPECT_EQ(tables.dictionary, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(tables.indices, (std::vector<std::uint8_t>{1, 2, 1, 3, 2, 1}));
}

TEST(TokenTables, RejectsAKernelWithoutTokens)
{
    try {
        makeTokenTables(tokenize("/* only a comment */\n\n"));
        FAIL() << "an empty kernel was accepted";
    } catch (const KernelError& error) {
        EXPECT_STREQ(error.what(), "the kernel has no tokens");
        EXPECT_EQ(error.line(), 1);
    }
}

TEST(TokenTables, AcceptsExactly255DistinctTokens)
{
    const TokenTables tables = makeTokenTables(tokenize(distinctIdentifiers(255) + "t0 t254 t7"));
    ASSERT_EQ(tables.dictionary.size(), 255u);
    EXPECT_EQ(tables.dictionary.back(), "t254");
    // 255 first appearances plus the three repeats at the end. Those repeats are t0, t254 and t7,
    // whose numbers are one above their suffixes: 1, 255 and 8.
    ASSERT_EQ(tables.indices.size(), 258u);
    EXPECT_EQ(tables.indices[254], 255);
    EXPECT_EQ(std::vector<std::uint8_t>(tables.indices.end() - 3, tables.indices.end()),
              (std::vector<std::uint8_t>{1, 255, 8}));
}

TEST(TokenTables, RejectsThe256thDistinctTokenOnItsOwnLine)
{
    // Lines 1 to 26 hold 255 distinct tokens; line 27 only repeats some, line 28 adds one more.
    const std::string source = distinctIdentifiers(255) + "\nt0 t1 t2\nt255";
    try {
        makeTokenTables(tokenize(source));
        FAIL() << "256 distinct tokens were accepted";
    } catch (const KernelError& error) {
        EXPECT_STREQ(error.what(), "more than 255 distinct tokens; a token number must fit in one byte");
        EXPECT_EQ(error.line(), 28);
    }
}

}  // namespace
}  // namespace vekt::kernel_tokenizer
