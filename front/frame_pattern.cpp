/*
 * Splits a file name around its number field into prefix, suffix and width, then uses these parts
 * in both directions: pathOf builds the name of a frame, and the folder scans cut the field out of
 * each matching name and read it back through frameOf. Names whose digits frameOf refuses can be
 * listed separately, and one of those names given to namePaddedAs yields a pattern for it. Each
 * scan reads the folder afresh, as nothing found on disk is stored.
 */
#include "front/frame_pattern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "front/errors.h"

namespace vekt::front {

namespace {

// Where the field sits in the name, and the digits it pads to. The two sizes can differ: "%8d" has
// length 3 and width 8.
struct NumberField {
    std::size_t start;
    std::size_t length;
    int width;
};

void checkPadding(const std::string& name, std::size_t width)
{
    if (width > static_cast<std::size_t>(FramePattern::kMaxPadding)) {
        throw UsageError(name + ": frame numbers are padded to at most " +
                         std::to_string(FramePattern::kMaxPadding) + " digits, not " +
                         (width > 999 ? "that many" : std::to_string(width)));
    }
}

// The last run of `sign` in the name.
std::optional<NumberField> signRun(const std::string& name, char sign)
{
    const auto last = name.rfind(sign);
    if (last == std::string::npos) return std::nullopt;
    // Walks back from the last sign to the start of its run. In "a#.###.exr" the last sign is at 5
    // and the run starts at 3, so the "#" at 1 stays in the prefix.
    std::size_t first = last;
    while (first > 0 && name[first - 1] == sign) --first;
    const std::size_t length = last - first + 1;
    checkPadding(name, length);
    return NumberField{first, length, static_cast<int>(length)};
}

// The last run of '#', else of '@', else a "%d" or "%0Nd".
std::optional<NumberField> numberField(const std::string& name)
{
    if (auto field = signRun(name, '#')) return field;
    if (auto field = signRun(name, '@')) return field;
    for (std::size_t percent = name.find('%'); percent != std::string::npos;
         percent = name.find('%', percent + 1)) {
        std::size_t end = percent + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        // A percent sign without digits and a 'd' after it is ordinary text, so the search goes
        // on: "50%_%04d.png" finds the field at its second '%'.
        if (end >= name.size() || name[end] != 'd') continue;
        // Leading zeros go first so that the two-digit test below counts significant digits:
        // "%0004d" has width 4. "%d" and "%0d" leave nothing here and keep width 1.
        std::string_view digits = std::string_view(name).substr(percent + 1, end - percent - 1);
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        std::size_t width = 1;
        if (digits.size() > 2) {
            width = SIZE_MAX;  // wider than any padding allowed
        } else if (!digits.empty()) {
            std::from_chars(digits.data(), digits.data() + digits.size(), width);
        }
        checkPadding(name, width);
        return NumberField{percent, end - percent + 1,
                           static_cast<int>(std::max<std::size_t>(1, width))};
    }
    return std::nullopt;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// The frame a file name's number field holds, when it is written as this pattern writes it.
std::optional<int> frameOf(std::string_view field, int width)
{
    const bool negative = !field.empty() && field.front() == '-';
    const std::string_view digits = negative ? field.substr(1) : field;
    // With width 4, "0101" and "10001" are accepted, "101" is too short, and "00101" is refused
    // below because a number longer than the width has no padding. With width 1, "0" passes and
    // "07" does not.
    if (digits.empty() || digits.size() < static_cast<std::size_t>(width)) return std::nullopt;
    if (digits.size() > static_cast<std::size_t>(width) && digits.front() == '0') {
        return std::nullopt;
    }
    // Only one leading minus was removed, so "--5" fails here.
    if (!allDigits(digits)) return std::nullopt;
    int frame = 0;
    // Parses the whole field, sign included, so that the most negative int can be read. Digits
    // beyond the range of int give no frame.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), frame);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return frame;
}

}  // namespace

// text_ is declared before folder_ and so is initialized first; folder_ must read the member,
// because the parameter has been moved from by then.
FramePattern::FramePattern(std::filesystem::path text, std::string prefix, std::string suffix,
                           int width)
    : text_(std::move(text)), folder_(text_.parent_path()), prefix_(std::move(prefix)),
      suffix_(std::move(suffix)), width_(width)
{
}

std::optional<FramePattern> FramePattern::parse(const std::filesystem::path& path)
{
    // Only the last path component is searched, so a '#' or '%' in a folder name is left alone.
    const std::string name = path.filename().string();
    const auto field = numberField(name);
    if (!field) return std::nullopt;
    return FramePattern(path, name.substr(0, field->start),
                        name.substr(field->start + field->length), field->width);
}

std::filesystem::path FramePattern::pathOf(int frame) const
{
    // Widened before negating, since the negative of the smallest int does not fit an int. The
    // minus sign is added outside the padding: frame -5 at width 4 becomes "-0005".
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
    // With the error_code overload, a folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test also keeps prefix and suffix from overlapping. With "a." and ".b", the
        // name "a.b" matches both but has no field, and the subtraction below would wrap around.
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

std::vector<std::string> FramePattern::filesPaddedOtherwise() const
{
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path folder = folder_.empty() ? "." : folder_;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() <= prefix_.size() + suffix_.size() || !name.starts_with(prefix_) ||
            !name.ends_with(suffix_)) {
            continue;
        }
        std::string_view field = std::string_view(name).substr(
            prefix_.size(), name.size() - prefix_.size() - suffix_.size());
        // Names that already fit the pattern are left out. The field has at least one character by
        // the length test above, so front() is valid; a lone "-" becomes empty and fails
        // allDigits.
        if (frameOf(field, width_)) continue;
        if (field.front() == '-') field.remove_prefix(1);
        if (allDigits(field)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FramePattern::namePaddedAs(const std::string& file) const
{
    // Relies on `file` having this pattern's prefix and suffix around its number, as the names
    // from filesPaddedOtherwise do; the lengths are not checked again.
    std::string_view digits = std::string_view(file).substr(
        prefix_.size(), file.size() - prefix_.size() - suffix_.size());
    if (digits.starts_with('-')) digits.remove_prefix(1);
    // Only a leading zero proves padding. A single "0" or a number such as "1000" is taken as
    // unpadded and gives "@".
    const std::string field = digits.size() > 1 && digits.front() == '0'
                                  ? std::string(digits.size(), '#')
                                  : std::string("@");
    return prefix_ + field + suffix_;
}

}  // namespace vekt::front
