/*
 * Makes repeatable float images, derives CPU references from them and compares results with those
 * references. Loops run over half-open bounds in absolute coordinates, and pixelAt and setPixel
 * carry values between an image's channels and a four-float Pixel. imagesMatch works on channel
 * values with a tolerance that depends on the depth, while imagesEqual compares stored bytes and
 * reads channels only for its message.
 */
#include "tests/support/images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace vekt::testing {

std::string depthLabel(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return "byte";
    case PixelDepth::Short: return "short";
    case PixelDepth::Half: return "half";
    case PixelDepth::Float: return "float";
    }
    return "?";
}

// Channels the image lacks stay 0, so a one-channel image gives {v, 0, 0, 0}. A Pixel has room for
// four components at most.
Pixel pixelAt(const Image& image, int x, int y)
{
    Pixel pixel{};
    for (int c = 0; c < image.components(); ++c) pixel[static_cast<std::size_t>(c)] = image.channel(x, y, c);
    return pixel;
}

void setPixel(Image& image, int x, int y, const Pixel& value)
{
    for (int c = 0; c < image.components(); ++c) image.setChannel(x, y, c, value[static_cast<std::size_t>(c)]);
}

// One generator is drawn from row by row, so the values depend on the seed, the range and the
// shape of the bounds. The standard fixes the output of mt19937 but not that of the distribution,
// so another standard library may give other values.
Image randomImage(Bounds bounds, unsigned seed, float low, float high)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    Image image(PixelDepth::Float, bounds);
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        for (int x = bounds.x1; x < bounds.x2; ++x) {
            // A braced list is evaluated left to right, so channel 0 takes the first draw;
            // ordinary function arguments would have no fixed order.
            setPixel(image, x, y,
                     {distribution(generator), distribution(generator), distribution(generator),
                      distribution(generator)});
        }
    }
    return image;
}

Image storedAt(const Image& image, PixelDepth depth)
{
    // The inner conversion loses what the depth cannot hold; the outer one brings the rounded
    // values back to float for use as kernel input in a reference.
    return host::convert(host::convert(image, depth), PixelDepth::Float);
}

Image mapPixels(const Image& image, const std::function<Pixel(const Pixel&, int, int)>& function)
{
    // The result keeps the bounds and component count but is float whatever the input's depth, so
    // the reference is not rounded.
    Image result(PixelDepth::Float, image.bounds(), image.components());
    const Bounds& b = image.bounds();
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) setPixel(result, x, y, function(pixelAt(image, x, y), x, y));
    }
    return result;
}

// Byte and Short allow one step of their range, 1/255 or 1/65535, plus a small margin. Half has
// ten fraction bits, so its error grows with the value: at an expected 1.0 it allows 0.00002 +
// 0.00098, about 0.001. The absolute part matters near zero, where the relative part vanishes.
Tolerance toleranceFor(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return {1.0f / 255.0f + 1e-6f};
    case PixelDepth::Short: return {1.0f / 65535.0f + 1e-6f};
    case PixelDepth::Half: return {2e-5f, 1.0f / 1024.0f};
    case PixelDepth::Float: return {2e-6f, 2e-6f};
    }
    return {0.0f};
}

::testing::AssertionResult imagesMatch(const Image& actual, const Image& expected, Tolerance tolerance)
{
    // Equal bounds let one pair of coordinates index both images. Component counts are not
    // compared, so the reference needs at least as many channels as the actual image.
    if (actual.bounds() != expected.bounds()) {
        return ::testing::AssertionFailure() << "the images cover different bounds";
    }
    const bool normalised = actual.depth() == PixelDepth::Byte || actual.depth() == PixelDepth::Short;
    const Bounds& b = actual.bounds();
    float worst = 0.0f;
    float worstExcess = 0.0f;
    int wx = 0, wy = 0, wc = 0;
    float worstActual = 0.0f, worstExpected = 0.0f;
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) {
            for (int c = 0; c < actual.components(); ++c) {
                float wanted = expected.channel(x, y, c);
                // Only the reference is clamped: an expected 1.3 is compared as 1.0 for a Byte
                // image.
                if (normalised) wanted = std::clamp(wanted, 0.0f, 1.0f);
                const float got = actual.channel(x, y, c);
                const float allowed = tolerance.absolute + tolerance.relative * std::fabs(wanted);
                const bool bothNaN = std::isnan(got) && std::isnan(wanted);
                const float difference = std::fabs(got - wanted);
                // Two NaNs count as a match. A NaN on one side makes the difference NaN, which
                // would fail the comparison below and go unnoticed, so it is turned into infinity.
                const float excess = bothNaN                 ? 0.0f
                                     : std::isnan(difference) ? INFINITY
                                                              : difference - allowed;
                // Ranks by excess over the allowance, not by raw difference, since a bright pixel
                // may differ more and still be allowed. On a tie the earlier pixel is kept.
                if (excess > worstExcess) {
                    worstExcess = excess;
                    worst = difference;
                    wx = x, wy = y, wc = c;
                    worstActual = got;
                    worstExpected = wanted;
                }
            }
        }
    }
    if (worstExcess <= 0.0f) return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << "pixel (" << wx << ", " << wy << ") channel " << wc << ": got " << worstActual
            << ", expected " << worstExpected << " (difference " << worst << ", beyond the allowed "
            << tolerance.absolute << " + " << tolerance.relative << " x |expected|)";
    return ::testing::AssertionFailure() << message.str();
}

::testing::AssertionResult imagesMatch(const Image& actual, const Image& expected)
{
    // The depth comes from the actual image, because the reference is float whatever depth was
    // rendered.
    return imagesMatch(actual, expected, toleranceFor(actual.depth()));
}

::testing::AssertionResult imagesEqual(const Image& actual, const Image& expected)
{
    if (actual.depth() != expected.depth() || actual.bounds() != expected.bounds() ||
        actual.components() != expected.components()) {
        return ::testing::AssertionFailure() << "the images differ in depth, bounds or components";
    }
    const Bounds& b = actual.bounds();
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) {
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ, while NaNs
            // with the same bits are equal.
            if (std::memcmp(actual.pixel(x, y), expected.pixel(x, y), actual.bytesPerPixel()) != 0) {
                const Pixel got = pixelAt(actual, x, y);
                const Pixel wanted = pixelAt(expected, x, y);
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", "
                       << got[2] << ", " << got[3] << "), expected (" << wanted[0] << ", "
                       << wanted[1] << ", " << wanted[2] << ", " << wanted[3] << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vekt::testing
