/*
 * Runs short kernel sources through tokenize and checks the tokens, their lines or the error
 * thrown. Comments and white space separate tokens and are dropped. Text that the tokenizer does
 * not support raises a KernelError with a message and a line, which formatKernelError turns into
 * one line of output. Two tables of cases, one for accepted and one for rejected sources, drive
 * most of the checks.
 */
#include "tools/kernel_tokenizer/tokenizer.h"

#include "tools/kernel_tokenizer/kernel_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekt::kernel_tokenizer {
namespace {

// Drops the line numbers, so the cases can list plain strings; lines have their own test below.
std::vector<std::string> texts(const std::vector<Token>& tokens)
{
    std::vector<std::string> result;
    for (const Token& token : tokens)
        result.push_back(token.text);
    return result;
}

// A source and the exact tokens expected from it, in order.
struct TokenCase {
    std::string name;
    std::string source;
    std::vector<std::string> tokens;
};

class TokenizeSplits : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeSplits, IntoTheExpectedTokens)
{
    EXPECT_EQ(texts(tokenize(GetParam().source)), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeSplits,
    ::testing::Values(
        TokenCase{"Identifiers", "__kernel void f_1(int x2)", {"__kernel", "void", "f_1", "(", "int", "x2", ")"}},
        TokenCase{"Numbers", "1.0f 0x1Fu 1e-5f .5f 2.5E+3 42 0x1.8p-3 1.f",
                  {"1.0f", "0x1Fu", "1e-5f", ".5f", "2.5E+3", "42", "0x1.8p-3", "1.f"}},
        TokenCase{"NumbersAgainstOperators", "a=1.0f*.5f-x-1e-5f+2",
                  {"a", "=", "1.0f", "*", ".5f", "-", "x", "-", "1e-5f", "+", "2"}},
        TokenCase{"MemberAccess", "p.x+q->y.xyz", {"p", ".", "x", "+", "q", "->", "y", ".", "xyz"}},
        TokenCase{"ShiftAssignments", "a<<=b>>=c", {"a", "<<=", "b", ">>=", "c"}},
        TokenCase{"TwoCharacterOperators", "a<<b>>c<=d>=e==f!=g&&h||i",
                  {"a", "<<", "b", ">>", "c", "<=", "d", ">=", "e", "==", "f", "!=", "g", "&&", "h", "||", "i"}},
        TokenCase{"CompoundAssignments", "a+=b-=c*=d/=e%=f&=g|=h^=i",
                  {"a", "+=", "b", "-=", "c", "*=", "d", "/=", "e", "%=", "f", "&=", "g", "|=", "h", "^=", "i"}},
        TokenCase{"IncrementAndDecrement", "a+++b--->c", {"a", "++", "+", "b", "--", "->", "c"}},
        TokenCase{"Ellipsis", "f(a,...)....", {"f", "(", "a", ",", "...", ")", "...", "."}},
        TokenCase{"SingleCharacters", "[](){}.&*+-~!/%<>^|?:;=,",
                  {"[", "]", "(", ")", "{", "}", ".", "&", "*", "+", "-", "~", "!", "/", "%", "<", ">", "^",
                   "|", "?", ":", ";", "=", ","}},
        TokenCase{"StringWithEscapes", R"(printf("a\"b\\",x))", {"printf", "(", R"("a\"b\\")", ",", "x", ")"}},
        TokenCase{"CharacterLiterals", R"('a'+'\''+'\\'+'"')", {"'a'", "+", R"('\'')", "+", R"('\\')", "+", "'\"'"}},
        TokenCase{"EncodingPrefixes", R"(L"w" u8"x" u'y' Lx"z")", {R"(L"w")", R"(u8"x")", "u'y'", "Lx", R"("z")"}},
        TokenCase{"CommentMarkersInLiterals", R"(s("/*",'#'))", {"s", "(", R"("/*")", ",", "'#'", ")"}},
        TokenCase{"BlockCommentBetweenTokens", "a/*x*/b", {"a", "b"}},
        TokenCase{"EmptyBlockComments", "a/**/b/***/c", {"a", "b", "c"}},
        TokenCase{"BlockCommentsSpanningLines", "/*\n * doc\n */\nx /* one\ntwo */ y", {"x", "y"}},
        TokenCase{"BlockCommentHoldingOtherSyntax", "a /* // # \" ' @ /* */ b", {"a", "b"}},
        TokenCase{"CommentEndOutsideComment", "a*/b", {"a", "*", "/", "b"}},
        TokenCase{"WhiteSpaceOnly", " \t\r\n\v\f", {}},
        TokenCase{"CrLfLineEnds", "a\r\nb", {"a", "b"}}),
    [](const ::testing::TestParamInfo<TokenCase>& testInfo) { return testInfo.param.name; });

TEST(Tokenize, RecordsTheLineEachTokenStartsOn)
{
    const std::vector<Token> expected = {{"a", 1}, {"b", 3}, {"c", 5}, {"\"s\"", 5}};
    EXPECT_EQ(tokenize("a\n/* x\ny */ b\n\n  c \"s\"\n"), expected);
}

// A source that must be refused, with the line and the full message expected.
struct ErrorCase {
    std::string name;
    std::string source;
    int line;
    std::string message;
};

class TokenizeRejects : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TokenizeRejects, WithMessageAndLine)
{
    // A missing exception is caught by FAIL, which returns from the test without throwing. An
    // exception of another type is not caught here and fails the test as well.
    try {
        tokenize(GetParam().source);
        FAIL() << "the source was accepted";
    } catch (const KernelError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
        EXPECT_EQ(error.line(), GetParam().line);
    }
}

const std::string directive = "preprocessor directives are not supported";
const std::string strayHash = "'#' is not supported outside comments and literals";
// The stored text is rebuilt from tokens with white space between them, so a token must not
// contain any itself. A space and a tab are both refused.
const std::string stringWithSpace = "string literal contains white space, which cannot be stored in one token";

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeRejects,
    ::testing::Values(
        ErrorCase{"Directive", "#define N 4\nint x;", 1, directive},
        ErrorCase{"IndentedDirectiveAfterComment", "a;\n  /* c */ #pragma unroll\n", 2, directive},
        ErrorCase{"StrayHash", "x\ny = a # b;", 2, strayHash},
        ErrorCase{"TokenPaste", "a ## b", 1, strayHash},
        ErrorCase{"LineComment", "a;\n\nb; // note\n", 3,
                  "line comments ('//') are not supported; use a block comment"},
        ErrorCase{"UnterminatedBlockComment", "a;\n/* starts here\n\nb;", 2, "unterminated block comment"},
        ErrorCase{"UnterminatedString", "a;\nprintf(\"abc", 2, "unterminated string literal"},
        ErrorCase{"StringBrokenByLineEnd", "s(\"ab\ncd\");", 1, "unterminated string literal"},
        ErrorCase{"EscapeAtEnd", "s(\"ab\\", 1, "unterminated string literal"},
        ErrorCase{"UnterminatedCharacter", "c = 'a;\n", 1, "unterminated character literal"},
        ErrorCase{"StringWithSpace", "x;\nprintf(\"a b\");", 2, stringWithSpace},
        ErrorCase{"StringWithTab", "printf(\"a\tb\");", 1, stringWithSpace},
        ErrorCase{"CharacterWithSpace", "c = ' ';", 1,
                  "character literal contains white space, which cannot be stored in one token"},
        ErrorCase{"EmptyCharacter", "c = '';", 1, "empty character literal"},
        ErrorCase{"UnknownCharacter", "a\n\nb @ c", 3, "unexpected character '@'"},
        ErrorCase{"Dollar", "$x", 1, "unexpected character '$'"},
        ErrorCase{"BackslashOutsideLiteral", "a \\\nb", 1, "unexpected character '\\'"},
        ErrorCase{"NonAscii", "a\n\xC3\xA9", 2, "unexpected character 0xC3"},
        ErrorCase{"ControlCharacterInString", "s(\"a\x01\")", 1, "unexpected character 0x01 in string literal"}),
    [](const ::testing::TestParamInfo<ErrorCase>& testInfo) { return testInfo.param.name; });

TEST(FormatKernelError, NamesFileAndLine)
{
    // The form file:line: error: message is the one common compilers print, which editors and
    // build tools can turn into a jump to the line.
    EXPECT_EQ(formatKernelError("effects/invert/invert.cl", KernelError(12, "unterminated block comment")),
              "effects/invert/invert.cl:12: error: unterminated block comment");
}

}  // namespace
}  // namespace vekt::kernel_tokenizer
