/*
 * Paints the demo's pictures pixel by pixel from formulas, with no files and no random state, so
 * the same scene and size give the same picture. paintScene turns each pixel centre into u and v,
 * fractions of the width and height with v rising from the bottom, and hands it to swatches in the
 * bottom tenth or to landscape above it. Landscape lays its layers from back to front, each mixed
 * over the colour so far, so their order decides what hides what. Widths of soft edges are given
 * in `pixel`, one pixel's height, which keeps them equally sharp at any size. Scrolled works on
 * any finished image.
 */
#include "cli/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vekt::cli {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb add(const Rgb& a, const Rgb& b, float weight)
{
    return {a.r + b.r * weight, a.g + b.g * weight, a.b + b.b * weight};
}

// The edges may be given in falling order, which turns the ramp round: smoothstep(0.5, 0.3, v) is
// 0 at v = 0.5 and above, and 1 at 0.3 and below. They must differ, since their difference is the
// divisor.
float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How much of a pixel lies below a boundary at height `edge`, `pixel` being its height.
float below(float v, float edge, float pixel)
{
    return 1.0f - smoothstep(edge - pixel, edge + pixel, v);
}

// Full-strength colour for a hue from 0 to 1, each channel being the same clamped triangle wave
// shifted by a third of the circle. For h = 0 the offsets 0, 4 and 2 give 1, 0 and 0, which is
// red; h = 1/3 gives green.
Rgb hue(float h)
{
    const auto channel = [h](float offset) {
        return std::clamp(std::fabs(std::fmod(h * 6.0f + offset, 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f);
    };
    return {channel(0.0f), channel(4.0f), channel(2.0f)};
}

// Unsigned arithmetic wraps without undefined behaviour, so the same pair gives the same number on
// every run; stars and trees rely on that to stay in place.
std::uint32_t hash(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

struct Palette {
    Rgb skyTop, skyHorizon, glow, disc, farHills, nearHills, trees;
    bool stars;
};

const Palette kDay = {{0.10f, 0.22f, 0.55f}, {0.98f, 0.70f, 0.45f}, {1.0f, 0.55f, 0.20f},
                      {1.0f, 0.93f, 0.70f},  {0.45f, 0.38f, 0.58f}, {0.20f, 0.42f, 0.22f},
                      {0.07f, 0.20f, 0.10f}, false};
const Palette kNight = {{0.01f, 0.02f, 0.08f}, {0.05f, 0.22f, 0.32f}, {0.30f, 0.45f, 0.60f},
                        {0.92f, 0.94f, 0.98f}, {0.08f, 0.12f, 0.22f}, {0.03f, 0.07f, 0.10f},
                        {0.01f, 0.02f, 0.03f}, true};

constexpr float kStripTop = 0.1f;

Rgb swatches(float u, float v)
{
    // The upper half of the strip holds twelve hues, the lower half sixteen greys. Dividing by 15
    // rather than 16 makes the last step exactly white: floor gives 0 to 15, so the greys run from
    // 0 to 1.
    if (v >= kStripTop / 2) return hue(std::floor(u * 12.0f) / 12.0f);
    const float grey = std::floor(u * 16.0f) / 15.0f;
    return {grey, grey, grey};
}

float farRidge(float u)
{
    return 0.46f + 0.06f * std::sin(u * 7.0f + 1.0f) + 0.025f * std::sin(u * 19.0f + 2.0f);
}

float nearRidge(float u)
{
    return 0.30f + 0.05f * std::sin(u * 4.5f + 3.0f) + 0.015f * std::sin(u * 23.0f);
}

Rgb landscape(const Palette& p, float u, float v, float aspect, float pixel, int x, int y)
{
    Rgb colour = mix(p.skyHorizon, p.skyTop, smoothstep(0.3f, 1.0f, v));
    if (p.stars) {
        // Star cells grow with the picture to keep the sky equally dense: 1 / (pixel * 90) is
        // height / 90, so a 1080-row picture has cells of 12 pixels. Small pictures stop at 2.
        const int cell = std::max(2, static_cast<int>(1.0f / (pixel * 90.0f)));
        const std::uint32_t h =
            hash(static_cast<std::uint32_t>(x / cell), static_cast<std::uint32_t>(y / cell));
        // About 3 cells in 100 hold a star, and only the cell's corner pixel is lit. Its strength
        // runs from 0.4 to 1.0 in steps of a tenth.
        if (h % 100 < 3 && x % cell == 0 && y % cell == 0) {
            colour = mix(colour, {1, 1, 1}, 0.4f + static_cast<float>(h % 7) / 10.0f);
        }
    }

    // Scaled by the aspect ratio so that distances across and up share one unit; without it the
    // disc would be an ellipse in a wide picture.
    const float dx = (u - 0.72f) * aspect;
    const float dy = v - 0.68f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Added rather than mixed, so channels can pass 1 here; paintScene clamps them at the end.
    colour = add(colour, p.glow, 0.55f * std::exp(-distance * 7.0f));
    colour = mix(colour, p.disc, 1.0f - smoothstep(0.075f - pixel, 0.075f + pixel, distance));

    const Rgb hazed = mix(p.farHills, p.skyHorizon, smoothstep(0.5f, 0.3f, v) * 0.35f);
    colour = mix(colour, hazed, below(v, farRidge(u), pixel));
    const float near = nearRidge(u);
    // The ridge stays above 0.23 and so above the strip, which keeps the two edges apart: the hill
    // has its own colour at the ridge and darkens to the trees' colour at the strip.
    colour = mix(colour, mix(p.nearHills, p.trees, smoothstep(near, kStripTop, v)),
                 below(v, near, pixel));

    // Pines along the near ridge: sharp edges for the blurs and sharpeners to work on.
    constexpr float spacing = 0.045f;
    const float column = std::floor(u / spacing);
    const float seed =
        static_cast<float>(hash(static_cast<std::uint32_t>(column + 1000.0f), 7u) % 1000) / 1000.0f;
    const float centre = (column + 0.5f) * spacing;
    const float base = nearRidge(centre) - 0.01f;
    const float height = 0.06f + 0.06f * seed;
    // Roughly a third of the columns stay bare, and the rest carry trees 0.08 to 0.12 high. The
    // base lies 0.01 under the ridge so that no sky shows beneath a tree.
    if (seed > 0.35f && v > base && v < base + height) {
        const float halfWidth = (1.0f - (v - base) / height) * spacing * 0.4f;
        // Distances across are measured in heights, as `pixel` is.
        const float inside = (halfWidth - std::fabs(u - centre)) * aspect;
        colour = mix(colour, p.trees, smoothstep(-pixel, pixel, inside));
    }
    return colour;
}

}  // namespace

host::Image paintScene(Scene scene, int width, int height)
{
    const Palette& palette = scene == Scene::Day ? kDay : kNight;
    host::Image image(host::PixelDepth::Float, {0, 0, width, height});
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float pixel = 1.0f / static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) * pixel;
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const Rgb colour =
                v < kStripTop ? swatches(u, v) : landscape(palette, u, v, aspect, pixel, x, y);
            image.setChannel(x, y, 0, std::clamp(colour.r, 0.0f, 1.0f));
            image.setChannel(x, y, 1, std::clamp(colour.g, 0.0f, 1.0f));
            image.setChannel(x, y, 2, std::clamp(colour.b, 0.0f, 1.0f));
            image.setChannel(x, y, 3, 1.0f);
        }
    }
    return image;
}

host::Image scrolled(const host::Image& image, int shift)
{
    host::Image moved(image.depth(), image.bounds(), image.components());
    const host::Bounds& b = image.bounds();
    const int width = b.width();
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = 0; x < width; ++x) {
            // The remainder of a negative number is negative in C++, hence the second one: with
            // width 10, shift 3 and x = 0, -3 becomes 7. Negative shifts and shifts wider than the
            // image wrap as well.
            const int from = ((x - shift) % width + width) % width;
            for (int c = 0; c < image.components(); ++c) {
                moved.setChannel(b.x1 + x, y, c, image.channel(b.x1 + from, y, c));
            }
        }
    }
    return moved;
}

}  // namespace vekt::cli
