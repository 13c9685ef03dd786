/*
 * Turns kernel source into tokens with a single forward scan. Scanner::run alternates between
 * skipping white space and comments and skipping one token, then copies the text between the two
 * positions. The skip methods share pos_ and line_, and each picks its path from the next
 * character or two; input that cannot be stored ends the scan with a KernelError at the current
 * line. Token texts are copies, so the result does not depend on the source buffer.
 */
#include "tools/kernel_tokenizer/tokenizer.h"

#include "tools/kernel_tokenizer/kernel_error.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vekt::kernel_tokenizer {
namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }

bool isExponentLetter(char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; }

// Printable ASCII other than the space.
bool isVisible(char c) { return c > ' ' && c < '\x7f'; }

bool isEncodingPrefix(std::string_view name)
{
    return name == "L" || name == "u" || name == "U" || name == "u8";
}

// Names a character for an error message: visible ones in quotes, others as two hex digits, so a
// tab becomes 0x09.
std::string describe(char c)
{
    if (isVisible(c)) {
        return std::string("'") + c + "'";
    }
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    // Plain char may be signed; without the cast a byte such as 0xE9 would give a negative index.
    const auto byte = static_cast<unsigned char>(c);
    return std::string("0x") + hexDigits[byte / 16] + hexDigits[byte % 16];
}

// Longer punctuators come first, so the first match is the longest one.
constexpr std::array<std::string_view, 46> punctuators = {
    "<<=", ">>=", "...",
    "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
    "[", "]", "(", ")", "{", "}", ".", "&", "*", "+", "-", "~", "!", "/", "%",
    "<", ">", "^", "|", "?", ":", ";", "=", ",",
};

class Scanner {
public:
    explicit Scanner(std::string_view source) : source_(source) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        for (skipWhiteSpaceAndComments(); !atEnd(); skipWhiteSpaceAndComments()) {
            // Taken before skipToken moves pos_. A token cannot span lines, because literals
            // reject newlines, so this is also the line it ends on.
            const int line = line_;
            const std::size_t start = pos_;
            skipToken();
            tokens.push_back({std::string(source_.substr(start, pos_ - start)), line});
            lineHasTokens_ = true;
        }
        return tokens;
    }

private:
    bool atEnd() const { return pos_ >= source_.size(); }

    char peek(std::size_t ahead = 0) const
    {
        // Past the end this gives '\0', which belongs to no character class here, so the scanning
        // loops stop there without their own bounds checks.
        return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
    }

    bool startsWith(std::string_view text) const { return source_.substr(pos_).starts_with(text); }

    void skipWhiteSpaceAndComments()
    {
        while (!atEnd()) {
            if (peek() == '\n') {
                ++line_;
                lineHasTokens_ = false;
                ++pos_;
            } else if (isWhiteSpace(peek())) {
                ++pos_;
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (startsWith("//")) {
                throw KernelError(line_,
                                  "line comments ('//') are not supported; use a block comment");
            } else {
                return;
            }
        }
    }

    void skipBlockComment()
    {
        const std::size_t end = source_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
            throw KernelError(line_, "unterminated block comment");
        }
        // Keeps later line numbers right. lineHasTokens_ is left alone, because C treats a comment
        // as a single space: a '#' after a token and a multi-line comment still does not begin a
        // directive.
        line_ +=
            static_cast<int>(std::count(source_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                        source_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        pos_ = end + 2;
    }

    void skipToken()
    {
        const char c = peek();
        // Both cases fail; lineHasTokens_ only chooses the message, as a directive must be the
        // first thing on its line.
        if (c == '#') {
            throw KernelError(line_, lineHasTokens_
                                         ? "'#' is not supported outside comments and literals"
                                         : "preprocessor directives are not supported");
        }
        if (isIdentifierStart(c)) {
            return skipIdentifierOrPrefixedLiteral();
        }
        // Must come before the punctuators, or .5f would be split into "." and "5f".
        if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
            return skipNumber();
        }
        if (c == '"' || c == '\'') {
            return skipLiteral();
        }
        for (std::string_view punctuator : punctuators) {
            if (startsWith(punctuator)) {
                pos_ += punctuator.size();
                return;
            }
        }
        throw KernelError(line_, "unexpected character " + describe(c));
    }

    // An encoding prefix such as L or u8 belongs to the literal it touches: stored apart, the
    // two would read back as an identifier followed by a plain literal.
    void skipIdentifierOrPrefixedLiteral()
    {
        const std::size_t start = pos_;
        while (isIdentifierChar(peek())) {
            ++pos_;
        }
        if (isEncodingPrefix(source_.substr(start, pos_ - start)) &&
            (peek() == '"' || peek() == '\'')) {
            skipLiteral();
        }
    }

    // A preprocessing number, so 1.0f, 0x1Fu, 1e-5f and .5f stay whole: digits, letters, '_',
    // '.', and a sign right after an exponent letter.
    void skipNumber()
    {
        // The first character, a digit or '.', was checked by skipToken, so the loop can look back
        // at pos_ - 1.
        ++pos_;
        while (true) {
            const char c = peek();
            // In 1e-5f the '-' follows 'e' and is kept, while 1-5 stops at the '-'. As in C,
            // 0x1e+2 is one token too.
            const bool exponentSign = (c == '+' || c == '-') && isExponentLetter(source_[pos_ - 1]);
            if (!exponentSign && !isIdentifierChar(c) && c != '.') {
                return;
            }
            ++pos_;
        }
    }

    void skipLiteral()
    {
        const char quote = peek();
        const std::string kind = quote == '"' ? "string literal" : "character literal";
        // Steps over the opening quote and remembers where the content begins, for the empty test
        // at the end.
        const std::size_t contentStart = ++pos_;
        while (true) {
            const char c = checkedLiteralChar(kind);
            ++pos_;
            if (c == quote) {
                break;
            }
            // The character after a backslash is consumed unexamined as a quote, so \" does not
            // close the literal, but it must still pass the same checks.
            if (c == '\\') {
                checkedLiteralChar(kind);
                ++pos_;
            }
        }
        // For '' the closing quote sits at contentStart, leaving pos_ one past it. An empty string
        // literal is allowed.
        if (quote == '\'' && pos_ == contentStart + 1) {
            throw KernelError(line_, "empty character literal");
        }
    }

    char checkedLiteralChar(const std::string& kind) const
    {
        // Does not advance; the caller does. The end and newline test comes first, since a newline
        // is also white space and would otherwise get the wrong message.
        const char c = peek();
        if (atEnd() || c == '\n') {
            throw KernelError(line_, "unterminated " + kind);
        }
        if (isWhiteSpace(c)) {
            throw KernelError(line_,
                              kind + " contains white space, which cannot be stored in one token");
        }
        if (!isVisible(c)) {
            throw KernelError(line_, "unexpected character " + describe(c) + " in " + kind);
        }
        return c;
    }

    // Only a view, so the source must outlive the scanner.
    std::string_view source_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // Whether a token has been read since the last newline outside a comment.
    bool lineHasTokens_ = false;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) { return Scanner(source).run(); }

}  // namespace vekt::kernel_tokenizer
