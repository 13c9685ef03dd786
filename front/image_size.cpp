/*
 * Parses a size in two stages: side reads each number and holds it to the side limit, then
 * parseSize holds the product to the pixel limit, because two permitted sides can still make too
 * large an image.
 */
#include "front/image_size.h"

#include <charconv>
#include <optional>
#include <string>

#include "front/errors.h"
#include "host/window_limits.h"

namespace vekt::front {

namespace {

constexpr int kLargestSide = static_cast<int>(host::kLargestWindowSide);

std::optional<int> side(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "1920px", and the error check refuses numbers
    // too large for int.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (value < 1 || value > kLargestSide) return std::nullopt;
    return value;
}

}  // namespace

host::Bounds parseSize(std::string_view text, std::string_view option)
{
    const auto x = text.find_first_of("xX");
    // Splits at the first x, so "10x20x30" leaves "20x30" as the height, which side refuses.
    const auto width = x == std::string_view::npos ? std::nullopt : side(text.substr(0, x));
    const auto height = x == std::string_view::npos ? std::nullopt : side(text.substr(x + 1));
    if (!width || !height) {
        throw UsageError(std::string(option) + " " + std::string(text) +
                         ": give WIDTHxHEIGHT, such as 1920x1080, each from 1 to " +
                         std::to_string(kLargestSide));
    }
    // For example, 16384x16384 passes the side limit but has twice the pixels of the 16384x8192
    // quoted below.
    if (static_cast<long long>(*width) * *height > host::kLargestWindowPixels) {
        throw UsageError(std::string(option) + " " + std::string(text) + ": " +
                         std::to_string(static_cast<long long>(*width) * *height) +
                         " pixels are more than the largest image has (" +
                         std::to_string(host::kLargestWindowPixels) + ", such as 16384x8192)");
    }
    return {0, 0, *width, *height};
}

}  // namespace vekt::front
