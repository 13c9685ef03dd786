#include "preview/scopes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vekt::preview {

namespace {

// Rec. 709's Cb and Cr of one channel's value, in 1/65536ths of a vectorscope cell: the sum of
// a pixel's three is its offset from the centre. Cb and Cr span -0.5 to 0.5 of 255, the
// scope's whole width.
struct ChromaTables {
    std::array<std::array<int, 256>, 3> cb;
    std::array<std::array<int, 256>, 3> cr;

    ChromaTables()
    {
        constexpr double kCb[3] = {-0.1146, -0.3854, 0.5};
        constexpr double kCr[3] = {0.5, -0.4542, -0.0458};
        const double spread = ((kVectorscopeSize / 2 - 1) * 2) / 255.0 * 65536.0;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                cb[c][v] = static_cast<int>(std::lround(kCb[c] * v * spread));
                cr[c][v] = static_cast<int>(std::lround(kCr[c] * v * spread));
            }
        }
    }
};

// The nearest whole cell of a sum in 1/65536ths.
int nearestCell(int sixteenths)
{
    return (sixteenths + 32768) >> 16;
}

}  // namespace

Scopes measureScopes(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    static const ChromaTables chroma;
    Scopes scopes;
    const int columns = std::min(kWaveformColumns, width);
    scopes.waveformColumns = columns;
    scopes.counts.assign(3 * kHistogramLevels +
                             static_cast<std::size_t>(columns) * kWaveformLevels +
                             kVectorscopeSize * kVectorscopeSize,
                         0);
    std::uint32_t* red = scopes.counts.data();
    std::uint32_t* green = red + kHistogramLevels;
    std::uint32_t* blue = green + kHistogramLevels;
    std::uint32_t* waveform = blue + kHistogramLevels;
    std::uint32_t* vectorscope = waveform + static_cast<std::size_t>(columns) * kWaveformLevels;
    std::vector<int> bandOf(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        bandOf[x] = static_cast<int>(static_cast<long long>(x) * columns / width);
    constexpr int kCentre = kVectorscopeSize / 2;
    const std::uint8_t* pixel = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, pixel += 4) {
            const int r = pixel[0];
            const int g = pixel[1];
            const int b = pixel[2];
            ++red[r];
            ++green[g];
            ++blue[b];
            const int luma = (218 * r + 732 * g + 74 * b) >> 10;  // Rec. 709's weights in 1024ths
            ++waveform[(kWaveformLevels - 1 - ((luma * kWaveformLevels) >> 8)) * columns +
                       bandOf[x]];
            const int cb = nearestCell(chroma.cb[0][r] + chroma.cb[1][g] + chroma.cb[2][b]);
            const int cr = nearestCell(chroma.cr[0][r] + chroma.cr[1][g] + chroma.cr[2][b]);
            ++vectorscope[(kCentre - cr) * kVectorscopeSize + kCentre + cb];
        }
    }
    return scopes;
}

}  // namespace vekt::preview
