/*
 * Turns a numbered file name into a prefix, a digit width and a suffix, and converts between frame
 * numbers and paths. parse finds the number field, pathOf writes a frame into it, and framesOnDisk
 * reads frames back from a folder's file names. Writing and reading must keep to the same padding
 * and sign rules, or existing frames would be missed.
 */
#include "cli/frame_pattern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace vekt::cli {

namespace {

// Where the field lies in the file name, and the fewest digits it stands for. The two sizes can
// differ: "%d" has length 2 and width 1.
struct NumberField {
    std::size_t start;
    std::size_t length;
    int width;
};

// The last run of '#' in the name, else a "%d" or "%0Nd".
std::optional<NumberField> numberField(const std::string& name)
{
    if (const auto last = name.rfind('#'); last != std::string::npos) {
        std::size_t first = last;
        while (first > 0 && name[first - 1] == '#') --first;
        // In "a##b###.exr" the run covers positions 4 to 6, giving length 3; the earlier "##"
        // stays as plain text in the prefix.
        const std::size_t length = last - first + 1;
        return NumberField{first, length, static_cast<int>(length)};
    }
    for (std::size_t percent = name.find('%'); percent != std::string::npos;
         percent = name.find('%', percent + 1)) {
        std::size_t end = percent + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        // A percent sign that starts no number field is plain text, so the search goes on:
        // "50%_%04d.exr" gives start 4, length 4 and width 4.
        if (end >= name.size() || name[end] != 'd') continue;
        const std::string digits = name.substr(percent + 1, end - percent - 1);
        const int width = digits.empty() ? 1 : std::max(1, std::atoi(digits.c_str()));
        return NumberField{percent, end - percent + 1, width};
    }
    return std::nullopt;
}

// The frame a file name's number field holds, when it is written as this pattern writes it.
std::optional<int> frameOf(std::string_view field, int width)
{
    const bool negative = !field.empty() && field.front() == '-';
    const std::string_view digits = negative ? field.substr(1) : field;
    // The sign does not count towards the width. At width 4, "0101", "-0007" and "12345" pass,
    // while "101" is too short and "00101" has a zero that padding would not add.
    if (digits.empty() || digits.size() < static_cast<std::size_t>(width)) return std::nullopt;
    if (digits.size() > static_cast<std::size_t>(width) && digits.front() == '0') {
        return std::nullopt;
    }
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    int frame = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), frame);
    // A number too large for an int ends here as well, so such a file is passed over.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return frame;
}

}  // namespace

// The folder is taken from text_, not from the argument, which has been moved from by then; this
// needs text_ to be declared before folder_.
FramePattern::FramePattern(std::filesystem::path text, std::string prefix, std::string suffix,
                           int width)
    : text_(std::move(text)),
      folder_(text_.parent_path()),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      width_(width)
{
}

std::optional<FramePattern> FramePattern::parse(const std::filesystem::path& path)
{
    // Only the file name is searched, so a '#' in a folder's name stays as it is.
    const std::string name = path.filename().string();
    const auto field = numberField(name);
    if (!field) return std::nullopt;
    return FramePattern(path, name.substr(0, field->start),
                        name.substr(field->start + field->length), field->width);
}

std::filesystem::path FramePattern::pathOf(int frame) const
{
    // Widened before negation because the lowest int has no positive counterpart. At width 4, -7
    // becomes "-0007", and 12345 keeps all its digits.
    std::string digits = std::to_string(frame < 0 ? -static_cast<long long>(frame) : frame);
    if (digits.size() < static_cast<std::size_t>(width_)) {
        digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), '0');
    }
    return folder_ / (prefix_ + (frame < 0 ? "-" : "") + digits + suffix_);
}

std::vector<int> FramePattern::framesOnDisk() const
{
    std::vector<int> frames;
    std::error_code error;
    const std::filesystem::path folder = folder_.empty() ? "." : folder_;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps prefix and suffix from overlapping: "shot.exr" both starts with
        // "shot." and ends with ".exr", yet has no room for a number, and the subtraction below
        // would wrap around.
        if (name.size() <= prefix_.size() + suffix_.size() || !name.starts_with(prefix_) ||
            !name.ends_with(suffix_)) {
            continue;
        }
        const std::string_view field = std::string_view(name).substr(
            prefix_.size(), name.size() - prefix_.size() - suffix_.size());
        if (const auto frame = frameOf(field, width_)) frames.push_back(*frame);
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

}  // namespace vekt::cli
