// What Pixelate must compute, written from its definition rather than from the plug-in: the
// block sizes, in double precision with the order of operations fixed, and the mosaic a CPU
// makes of an image.
#pragma once

#include <array>
#include <cmath>
#include <utility>

#include "tests/support/images.h"

namespace vekt::testing::pixelate {

// The block-count curve: how many blocks, less one, fit along the frame's longer side.
inline double blockCount(double p)
{
    if (p < 0.1) {
        const double exponent = p * -22.0;
        return 9030.0 * std::exp(exponent) - 100.0;
    }
    const double square = p * p;
    const double cube = p * square;
    const double fourth = square * square;
    double count = 525.0 * fourth - 2135.0 * cube;
    count = count + 3760.0 * square;
    count = count - 3350.0 * p;
    return count + 1200.0;
}

struct Blocks {
    float width;
    float height;
};

inline Blocks blocksFor(int width, int height, double pixelAspect, double horizontal,
                        double vertical)
{
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const double displayAspect = (w * pixelAspect) / h;
    const double across = blockCount(horizontal) + 1.0;
    const double down = blockCount(vertical) + 1.0;
    double blockWidth = 0.0;
    double blockHeight = 0.0;
    if (displayAspect >= 1.0) {
        blockWidth = w / across;
        blockHeight = h / (down / displayAspect);
    } else {
        blockWidth = w / (across * displayAspect);
        blockHeight = h / down;
    }
    return {static_cast<float>(blockWidth), static_cast<float>(blockHeight)};
}

enum class Direction { AlongRows, DownColumns };

// One pass of the mosaic: along each line, the pixel at index i from the image's first column
// (or row) belongs to run floor(i / size), and takes the mean of its run. A size of a pixel or
// less, or NaN, leaves the image unchanged; an infinite size makes each line one run.
inline Image averageRuns(const Image& image, double size, Direction direction)
{
    const bool rows = direction == Direction::AlongRows;
    const Bounds& b = image.bounds();
    const int lines = rows ? b.height() : b.width();
    const int length = rows ? b.width() : b.height();
    const auto runOf = [size](int i) {
        if (!(size > 1.0)) return static_cast<double>(i);
        return std::isinf(size) ? 0.0 : std::floor(i / size);
    };
    const auto at = [&](int line, int i) {
        return rows ? std::pair{b.x1 + i, b.y1 + line} : std::pair{b.x1 + line, b.y1 + i};
    };
    Image result(PixelDepth::Float, b);
    for (int line = 0; line < lines; ++line) {
        int start = 0;
        while (start < length) {
            int end = start;
            std::array<double, 4> sum{};
            while (end < length && runOf(end) == runOf(start)) {
                const auto [x, y] = at(line, end);
                const Pixel p = pixelAt(image, x, y);
                for (std::size_t c = 0; c < 4; ++c) sum[c] += p[c];
                ++end;
            }
            Pixel mean{};
            const double count = end - start;
            for (std::size_t c = 0; c < 4; ++c) mean[c] = static_cast<float>(sum[c] / count);
            for (int i = start; i < end; ++i) {
                const auto [x, y] = at(line, i);
                setPixel(result, x, y, mean);
            }
            start = end;
        }
    }
    return result;
}

// The whole effect on `source` as the kernels read it at `depth`: the rows through an
// intermediate image of the source's depth, then the columns.
inline Image mosaic(const Image& source, PixelDepth depth, Blocks blocks)
{
    const Image rows = averageRuns(storedAt(source, depth), blocks.width, Direction::AlongRows);
    return averageRuns(storedAt(rows, depth), blocks.height, Direction::DownColumns);
}

}  // namespace vekt::testing::pixelate
