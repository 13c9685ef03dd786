// The nine test patterns drawn on the CPU from their standard geometry: bars, rows and patches
// given as the fractions of the frame the standards use, each edge on column (n * W) / d.
#pragma once

#include <array>
#include <vector>

#include "tests/support/images.h"

namespace vekt::testing::test_pattern {

using Rgb = std::array<float, 3>;

inline constexpr Rgb kBlack{0.0f, 0.0f, 0.0f};
inline constexpr Rgb kWhite{1.0f, 1.0f, 1.0f};
inline constexpr Rgb kGrey75{0.75f, 0.75f, 0.75f};
inline constexpr Rgb kYellow75{0.75f, 0.75f, 0.0f};
inline constexpr Rgb kCyan75{0.0f, 0.75f, 0.75f};
inline constexpr Rgb kGreen75{0.0f, 0.75f, 0.0f};
inline constexpr Rgb kMagenta75{0.75f, 0.0f, 0.75f};
inline constexpr Rgb kRed75{0.75f, 0.0f, 0.0f};
inline constexpr Rgb kBlue75{0.0f, 0.0f, 0.75f};

// A chroma vector of the NTSC YIQ model at zero luma, made displayable the way the standard
// bars make it: the lowest channel lifted to black.
constexpr Rgb yiqChromaLiftedToBlack(double i, double q)
{
    const double r = 0.956 * i + 0.621 * q;
    const double g = -0.272 * i - 0.647 * q;
    const double b = -1.106 * i + 1.703 * q;
    const double lowest = r < g ? (r < b ? r : b) : (g < b ? g : b);
    return {static_cast<float>(r - lowest), static_cast<float>(g - lowest),
            static_cast<float>(b - lowest)};
}

// 20 IRE along the -I and the +Q axes.
inline constexpr Rgb kMinusI = yiqChromaLiftedToBlack(-0.2, 0.0);
inline constexpr Rgb kPlusQ = yiqChromaLiftedToBlack(0.0, 0.2);
inline constexpr Rgb kBelowBlack{-0.04f, -0.04f, -0.04f};
inline constexpr Rgb kAboveBlack{0.04f, 0.04f, 0.04f};
inline constexpr Rgb kGrey50{0.5f, 0.5f, 0.5f};
inline constexpr Rgb kYellow100{1.0f, 1.0f, 0.0f};

// Columns up to `numerator / denominator` of the width, in one colour.
struct Run {
    int numerator;
    int denominator;
    Rgb colour;
};

// Rows from the top down to `numerator / denominator` of the height, cut into runs.
struct Band {
    int numerator;
    int denominator;
    std::vector<Run> runs;
};

inline std::vector<Run> sevenBars(Rgb first)
{
    return {{1, 7, first},     {2, 7, kYellow75}, {3, 7, kCyan75}, {4, 7, kGreen75},
            {5, 7, kMagenta75}, {6, 7, kRed75},    {7, 7, kBlue75}};
}

inline std::vector<Run> reverseBars(Rgb last)
{
    return {{1, 7, kBlue75}, {2, 7, kBlack}, {3, 7, kMagenta75}, {4, 7, kBlack},
            {5, 7, kCyan75}, {6, 7, kBlack}, {7, 7, last}};
}

// -I, white and +Q each 5/4 of a bar, black to the fifth bar's end, the PLUGE in thirds of the
// sixth bar, black under the seventh.
inline std::vector<Run> smpteBottomRow()
{
    return {{5, 28, kMinusI}, {10, 28, kWhite},     {15, 28, kPlusQ},      {5, 7, kBlack},
            {16, 21, kBelowBlack}, {17, 21, kBlack}, {18, 21, kAboveBlack}, {1, 1, kBlack}};
}

inline std::vector<Run> betweenPorches(std::vector<Run> picture)
{
    std::vector<Run> runs{{1, 12, kBlack}};
    runs.insert(runs.end(), picture.begin(), picture.end());
    runs.push_back({1, 1, kBlack});
    return runs;
}

// The bands of the patterns made of bars and patches; Gradient and Ramp are drawn apart.
inline std::vector<Band> bandsOf(int pattern)
{
    const auto whole = [](std::vector<Run> runs) { return std::vector<Band>{{1, 1, std::move(runs)}}; };
    const auto smpte = [](Rgb brightest) {
        return std::vector<Band>{{2, 3, sevenBars(brightest)},
                                 {3, 4, reverseBars(brightest)},
                                 {1, 1, smpteBottomRow()}};
    };
    switch (pattern) {
    case 0: return whole(sevenBars(kGrey75));
    case 1: {
        std::vector<Run> ebu = sevenBars(kWhite);
        for (Run& run : ebu) run.denominator = 8;
        ebu.push_back({8, 8, kBlack});
        return whole(ebu);
    }
    case 3:
        return whole(betweenPorches({{1, 4, kBelowBlack}, {5, 12, kBlack}, {7, 12, kAboveBlack},
                                     {3, 4, kGrey50}, {11, 12, kWhite}}));
    case 5: return smpte(kGrey75);
    case 6: return smpte(kWhite);
    case 7: return whole(betweenPorches({{11, 12, kWhite}}));
    case 8: return whole(betweenPorches({{11, 12, kYellow100}}));
    default: return whole({{1, 1, kBlack}});
    }
}

// The colour of column x, row y (counted from the bottom) of a width x height pattern.
inline Rgb colourAt(int pattern, int x, int y, int width, int height)
{
    if (pattern == 2) {
        const float grey = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
        return {grey, grey, grey};
    }
    if (pattern == 4) {
        int step = 0;
        while (step < 10 && (step + 1) * width / 11 <= x) ++step;
        const float grey = static_cast<float>(step) / 10.0f;
        return {grey, grey, grey};
    }
    const int fromTop = height - 1 - y;
    for (const Band& band : bandsOf(pattern)) {
        if (fromTop >= band.numerator * height / band.denominator) continue;
        for (const Run& run : band.runs) {
            if (x < run.numerator * width / run.denominator) return run.colour;
        }
    }
    return kBlack;
}

// The pattern over `window`, opaque, as a float image.
inline Image reference(int pattern, Bounds window)
{
    Image image(PixelDepth::Float, window);
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const Rgb c = colourAt(pattern, x, y, window.width(), window.height());
            setPixel(image, window.x1 + x, window.y1 + y, {c[0], c[1], c[2], 1.0f});
        }
    }
    return image;
}

}  // namespace vekt::testing::test_pattern
