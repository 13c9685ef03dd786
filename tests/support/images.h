// Images for pixel tests: reproducible inputs, CPU references and comparisons that fit each
// pixel depth.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "host/image.h"

namespace vekt::testing {

using host::Bounds;
using host::Image;
using host::PixelDepth;

inline constexpr PixelDepth kAllDepths[] = {PixelDepth::Byte, PixelDepth::Short, PixelDepth::Half,
                                            PixelDepth::Float};

std::string depthLabel(PixelDepth depth);

using Pixel = std::array<float, 4>;

Pixel pixelAt(const Image& image, int x, int y);
void setPixel(Image& image, int x, int y, const Pixel& value);

// A float image of reproducible pseudo-random channel values in [low, high).
Image randomImage(Bounds bounds, unsigned seed, float low = 0.0f, float high = 1.0f);

// The values a kernel reads once the host has stored `image` at `depth`, as a float image.
Image storedAt(const Image& image, PixelDepth depth);

// A float image whose every pixel is `function(pixel of image, x, y)`.
Image mapPixels(const Image& image, const std::function<Pixel(const Pixel&, int, int)>& function);

struct Tolerance {
    float absolute;
    float relative = 0.0f;
};

// What separates a kernel's output at `depth` from a float reference of the same maths: the
// output's rounding to the depth and a little float arithmetic.
Tolerance toleranceFor(PixelDepth depth);

// Compares `actual` over its bounds with the float reference `expected` (clamped to [0, 1] for
// the normalised depths, as their images store it), reporting the worst pixel.
::testing::AssertionResult imagesMatch(const Image& actual, const Image& expected,
                                       Tolerance tolerance);
::testing::AssertionResult imagesMatch(const Image& actual, const Image& expected);

// Exact equality of every stored value: the same depth, bounds and bytes.
::testing::AssertionResult imagesEqual(const Image& actual, const Image& expected);

}  // namespace vekt::testing
