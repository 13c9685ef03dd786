// Small text helpers shared by the commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vekt::front {

std::string lower(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// "1 frame", "2 frames".
std::string counted(std::size_t count, const std::string& noun);

// Sorted frame numbers in runs: "3, 5-7".
std::string framesText(const std::vector<int>& frames);

// The shortest text that reads back as the same double: "0.05", "1", "-180".
std::string numberText(double value);

// The candidates a user may have meant by `wanted`: those that differ from it by a letter or
// two, or that contain it, ignoring case.
std::vector<std::string> nearMatches(std::string_view wanted,
                                     const std::vector<std::string>& candidates);

// "; did you mean A or B?" for a non-empty list, else "".
std::string didYouMean(const std::vector<std::string>& suggestions);

// `text` safe to print on a terminal: control bytes (escape sequences, carriage returns, and
// line breaks unless `keepLines`) as \xNN.
std::string printable(std::string_view text, bool keepLines = false);

}  // namespace vekt::front
