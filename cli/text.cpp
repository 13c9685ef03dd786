/*
 * Builds, compares and takes apart strings for the commands. Matching works on lower-cased copies,
 * and nearMatches returns its finds in the form didYouMean takes.
 */
#include "cli/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vekt::cli {

namespace {

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // One row of the Levenshtein table is enough: row[j] holds the cost of turning the part of a
    // read so far into the first j characters of b, starting with j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the upper-left cell, which the write to row[j] would otherwise destroy before the
        // next column needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string lower(std::string_view text)
{
    std::string result(text);
    // tolower is undefined for negative values other than EOF, so the lambda takes each byte as
    // unsigned char.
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
        // For the last part end is npos and substr cuts the length to what remains; "a," gives "a"
        // and "", and empty text gives one empty part.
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

std::string numberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> nearMatches(std::string_view wanted,
                                     const std::vector<std::string>& candidates)
{
    const std::string key = lower(wanted);
    // A key of up to 7 characters allows one edit, one of 8 allows two; without the floor of 1,
    // keys under 4 characters would need an exact match.
    const std::size_t tolerance = std::max<std::size_t>(1, key.size() / 4);
    std::vector<std::string> matches;
    for (const std::string& candidate : candidates) {
        const std::string name = lower(candidate);
        // Below three characters containment is ignored, since a key such as "a" would match a
        // great many names.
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
        if (i > 0) text += i + 1 == suggestions.size() ? " or " : ", ";
        text += suggestions[i];
    }
    return text + "?";
}

}  // namespace vekt::cli
