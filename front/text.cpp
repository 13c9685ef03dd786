/*
 * Provides the small text helpers behind messages and name lookup. Names are compared in lower
 * case, and near matches combine a substring test with an edit distance, whose results can then be
 * phrased as a suggestion. The rest splits and joins lists, shortens frame lists and numbers, and
 * escapes control characters. The functions keep no state between calls.
 */
#include "front/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vekt::front {

namespace {

// Letters inserted, removed, changed or swapped with the next one ("Mirorr" is one from
// "Mirror"): the optimal string alignment distance.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b; row and
    // column 0 stand for an empty prefix, reached by removals or insertions alone.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one: "ab" to "ba" would take two changes, but d[0][0] + 1
            // gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return lower(a) == lower(b);
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // At the last part `end` is npos, and substr cuts the oversized length to what is left.
        // Empty parts are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty part.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

std::string counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string framesText(const std::vector<int>& frames)
{
    std::string text;
    for (std::size_t i = 0; i < frames.size();) {
        // j runs to the end of a stretch of consecutive numbers: 1, 2, 3, 7, 9, 10 becomes "1-3,
        // 7, 9-10". The list is not sorted here, so 3, 2, 1 stays "3, 2, 1".
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(frames[i]);
        if (j > i) text += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    return text;
}

std::string numberText(double value)
{
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as "0.1". It adds no terminator, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> nearMatches(std::string_view wanted,
                                     const std::vector<std::string>& candidates)
{
    const std::string key = lower(wanted);
    // One edit per four letters, but at least one: a key of 6 letters allows 1, one of 8 allows 2.
    const std::size_t tolerance = std::max<std::size_t>(1, key.size() / 4);
    std::vector<std::string> matches;
    for (const std::string& candidate : candidates) {
        const std::string name = lower(candidate);
        // Keys of one or two letters would turn up inside too many names, so they must match by
        // distance.
        const bool contains = key.size() >= 3 && name.find(key) != std::string::npos;
        if (contains || editDistance(key, name) <= tolerance) matches.push_back(candidate);
    }
    return matches;
}

std::string didYouMean(const std::vector<std::string>& suggestions)
{
    if (suggestions.empty()) return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        // Three suggestions read "; did you mean A, B or C?", ready to follow a message.
        if (i > 0) text += i + 1 == suggestions.size() ? " or " : ", ";
        text += suggestions[i];
    }
    return text + "?";
}

std::string printable(std::string_view text, bool keepLines)
{
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole. An escape byte, 0x1b,
        // comes out as the four characters \x1b.
        if ((byte >= 0x20 && byte != 0x7F) || (keepLines && (c == '\n' || c == '\t'))) {
            result += c;
            continue;
        }
        constexpr const char* kDigits = "0123456789abcdef";
        result += "\\x";
        result += kDigits[byte >> 4];
        result += kDigits[byte & 0xF];
    }
    return result;
}

}  // namespace vekt::front
