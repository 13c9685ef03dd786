/*
 * Draws an instance's settings and a render's window and image sizes from one FuzzInput. The
 * functions share its read position, so each starts where the one before stopped, and another draw
 * in one of them shifts what the later ones see. connectSources and setParams write into the
 * instance; the others return their result or judge a window. An input that has run out still
 * gives complete settings: its zeros leave clips unconnected and parameters at their defaults.
 */
#include "tests/fuzz/fuzzed_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/frame_source.h"

namespace vekt::fuzzing {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values that sit at the edges of what the plug-ins and the host convert.
constexpr double kTellingValues[] = {
    0.0,           1.0,          -1.0,          0.5,        0.0999, 0.1,    2.0,    8.0,
    9.0,           kNaN,         kInfinity,     -kInfinity, 1e300,  -1e300, 3.5e38, 2147483647.0,
    -2147483648.0, 2147483648.0, -2147483649.0, 1e10,       -1e10,  5e-324, -0.0,
};

double fuzzedValue(FuzzInput& in, bool telling)
{
    return telling ? kTellingValues[in.choice(std::size(kTellingValues))] : in.anyDouble();
}

host::Image fuzzedImage(FuzzInput& in)
{
    // Both sides are at least 1, so the image is never empty; with x1 = -8 and a width of 24 it
    // spans -8 to 16.
    const int x1 = in.between(-8, 8);
    const int y1 = in.between(-8, 8);
    const host::Bounds bounds{x1, y1, x1 + in.between(1, 24), y1 + in.between(1, 24)};
    host::Image image(host::PixelDepth::Float, bounds);
    // A raw image spends one input byte on each channel, up to 24 x 24 x 4 = 2304. Once the input
    // runs out, the remaining channels are 0.0, the table's first entry.
    const bool raw = in.choice(4) == 0;
    std::uint32_t state = in.byte() + 1u;
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        for (int x = bounds.x1; x < bounds.x2; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Other images cost a single seed byte. The state wraps modulo 2^32, and its top
                // 24 bits, which a float holds exactly, give a value in [0, 1): 0x80000000 >> 8 is
                // 8388608, hence 0.5.
                state = state * 1664525u + 1013904223u;
                const float value = raw ? static_cast<float>(fuzzedValue(in, true))
                                        : static_cast<float>(state >> 8) / 16777216.0f;
                image.setChannel(x, y, c, value);
            }
        }
    }
    return image;
}

int saturated(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

void connectSources(FuzzInput& in, host::Instance& instance)
{
    for (const auto& clip : instance.object().clips()) {
        if (clip->isOutput()) continue;
        if (in.choice(8) == 0) {
            clip->connect(nullptr);
        } else {
            clip->connect(std::make_shared<host::StillSource>(fuzzedImage(in)));
        }
    }
}

void setParams(FuzzInput& in, host::Instance& instance)
{
    for (const auto& param : instance.object().params().params()) {
        const auto dimension = static_cast<std::size_t>(param->dimension());
        if (dimension == 0) continue;
        // Mode 0 keeps the default, 1 sets one value from the telling table, 2 one value of
        // arbitrary bits, and 3 two keyframes from the table.
        const std::size_t mode = in.choice(4);
        if (mode == 0) continue;
        const auto value = [&] {
            std::vector<double> components(dimension);
            for (double& component : components) component = fuzzedValue(in, mode != 2);
            return components;
        };
        if (mode == 3) {
            param->setValueAtTime(in.between(-4, 8), value());
            param->setValueAtTime(in.between(-4, 8), value());
        } else {
            param->setValue(value(), 0.0);
        }
    }
}

host::Bounds fuzzedWindow(FuzzInput& in)
{
    const auto corner = [&] { return in.choice(8) == 0 ? in.anyInt() : in.between(-40, 40); };
    const auto side = [&] {
        // A side may be zero or negative, which makes an empty or inverted window. In 64 bits the
        // product of two sides cannot overflow.
        return in.choice(8) == 0 ? std::int64_t{in.anyInt()} : std::int64_t{in.between(-3, 48)};
    };
    const int x1 = corner();
    const int y1 = corner();
    std::int64_t width = side();
    std::int64_t height = side();
    // The host backs windows up to 16384 x 8192 pixels.
    if (width >= 0 && height >= 0 && width * height <= std::int64_t{16384} * 8192) {
        // A 1000 x 20 window becomes 64 x 20, while 100000 x 100000 is over the limit and keeps
        // its size, as do negative sides.
        width = std::min<std::int64_t>(width, 64);
        height = std::min<std::int64_t>(height, 64);
    }
    // Saturation can shorten a window: a corner at 2147483647 with width 48 ends up 0 wide. Its
    // validity is therefore judged from the finished bounds.
    return {x1, y1, saturated(x1 + width), saturated(y1 + height)};
}

bool windowIsValid(const host::Bounds& window)
{
    // Widening before the subtraction keeps it from overflowing: x1 = -1 and x2 = 2147483647 give
    // 2147483648, one too many. An empty window passes.
    const std::int64_t width = std::int64_t{window.x2} - window.x1;
    const std::int64_t height = std::int64_t{window.y2} - window.y1;
    const std::int64_t largest = std::numeric_limits<int>::max();
    return width >= 0 && height >= 0 && width <= largest && height <= largest;
}

bool windowIsSmall(const host::Bounds& window)
{
    // The 64 is the size fuzzedWindow shrinks to, so the two have to change together.
    return windowIsValid(window) && std::int64_t{window.x2} - window.x1 <= 64 &&
           std::int64_t{window.y2} - window.y1 <= 64;
}

std::optional<host::ImageExtent> fuzzedExtent(FuzzInput& in)
{
    if (in.choice(4) != 0) return std::nullopt;
    return host::ImageExtent{in.between(1, 48), in.between(1, 48)};
}

}  // namespace vekt::fuzzing
