/*
 * Turns text such as 640x480 from an option into bounds that start at the origin, or throws a
 * usage error that quotes the option and the text.
 */
#include "cli/image_size.h"

#include <charconv>
#include <optional>
#include <string>

#include "cli/errors.h"

namespace vekt::cli {

namespace {

constexpr int kLargestSide = 16384;

std::optional<int> side(std::string_view text)
{
    int value = 0;
    // from_chars stops at the first character it cannot read, so the end check refuses "12px"; an
    // overflowing number comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (value < 1 || value > kLargestSide) return std::nullopt;
    return value;
}

}  // namespace

host::Bounds parseSize(std::string_view text, std::string_view option)
{
    // Only the first x splits: 10x20x30 leaves "20x30" as the height, which side() refuses.
    const auto x = text.find_first_of("xX");
    const auto width = x == std::string_view::npos ? std::nullopt : side(text.substr(0, x));
    const auto height = x == std::string_view::npos ? std::nullopt : side(text.substr(x + 1));
    if (!width || !height) {
        throw UsageError(std::string(option) + " " + std::string(text) +
                         ": give WIDTHxHEIGHT, such as 1920x1080, each from 1 to " +
                         std::to_string(kLargestSide));
    }
    return {0, 0, *width, *height};
}

}  // namespace vekt::cli
