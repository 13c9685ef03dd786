/*
 * Predicts a render's output by asking, for each output pixel, which cell it falls in and which
 * source pixel belongs there. `expectedGrid` starts from a copy of the earlier output, so pixels
 * outside the drawn cells keep their old contents. The colours come from `encodedPixel`, so the
 * sources must be `EncodedFrames` with matching bounds and tags.
 */
#include "tests/timeslice/grid_reference.h"

#include <cstring>

namespace vekt::testing {

namespace {

struct Shown {
    ClipTag tag;
    int timeIndex;
};

// Transitions alternate from and to, each pair of columns at one time index.
Shown shownInColumn(const std::string& context, int column)
{
    if (context == kOfxImageEffectContextTransition) {
        return {column % 2 == 0 ? ClipTag::From : ClipTag::To, column / 2};
    }
    return {ClipTag::Source, column};
}

}  // namespace

host::Image expectedGrid(const GridCase& grid, const host::Image& before)
{
    host::Image expected = before;
    const host::Bounds& out = grid.output;
    const int cellWidth = out.width() / grid.columns;
    const int cellHeight = out.height() / grid.rows;
    if (cellWidth == 0 || cellHeight == 0) return expected;
    for (int y = out.y1; y < out.y2; ++y) {
        for (int x = out.x1; x < out.x2; ++x) {
            const int column = (x - out.x1) / cellWidth;
            const int row = (y - out.y1) / cellHeight;
            // Division leaves a rest: a width of 10 in 4 columns gives cells 2 wide, and x = 8 and
            // 9 stay untouched.
            if (column >= grid.columns || row >= grid.rows) continue;
            // Cells count down columns: with 4 rows, column 1, row 2 is number 6.
            if (column * grid.rows + row >= grid.cellsDrawn) continue;
            const Shown shown = shownInColumn(grid.context, column);
            const int frame = static_cast<int>(grid.time) +
                              (row * grid.columns + shown.timeIndex) * grid.spacing + grid.offset;
            const int sx = ((x - out.x1) % cellWidth) * grid.columns;
            const int sy = ((y - out.y1) % cellHeight) * grid.rows;
            std::array<std::uint8_t, 4> pixel{};
            // Samples beyond the source become transparent black.
            if (sx < grid.source.width() && sy < grid.source.height()) {
                pixel = encodedPixel(shown.tag, frame, grid.source.x1 + sx, grid.source.y1 + sy);
            }
            std::memcpy(expected.pixel(x, y), pixel.data(), pixel.size());
        }
    }
    return expected;
}

}  // namespace vekt::testing
