// The grid render: the output is divided into columns x rows cells, each showing a frame of the
// source at its own time, shrunk into the cell by nearest-neighbour sampling.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "timeslice/actions.h"
#include "timeslice/effect_names.h"
#include "timeslice/image_view.h"
#include "timeslice/suites.h"
#include "timeslice/time_slice_instance.h"

namespace vekt::timeslice {
namespace {

struct GridSettings {
    int spacing = 1;
    int offset = 0;
    int columns = 4;
    int rows = 4;
};

GridSettings readSettings(const TimeSliceInstance& record, OfxTime time)
{
    GridSettings grid;
    const OfxParameterSuiteV1& params = *gSuites.parameter;
    params.paramGetValueAtTime(record.frameSpacing, time, &grid.spacing);
    params.paramGetValueAtTime(record.frameOffset, time, &grid.offset);
    params.paramGetValueAtTime(record.outputColumns, time, &grid.columns);
    params.paramGetValueAtTime(record.outputRows, time, &grid.rows);
    // Counts outside the parameters' range of 1 to 8 can only come from the host. They are read
    // as the nearest count in the range: below it so that the grid keeps at least one cell and
    // still shows what the host delivers, above it since every cell fetches an image and a
    // stray count of millions would keep the render fetching for hours.
    grid.columns = std::clamp(grid.columns, 1, kMostCellsAcross);
    grid.rows = std::clamp(grid.rows, 1, kMostCellsAcross);
    return grid;
}

struct ColumnSource {
    OfxImageClipHandle clip;
    int timeIndex;
};

// In a transition the columns alternate from, to, from, ..., each pair sharing one time index.
// The General context has no source clip at all.
ColumnSource columnSource(const TimeSliceInstance& record, int column)
{
    if (record.filter) return {record.sourceClip, column};
    if (record.transition) return {column % 2 == 1 ? record.toClip : record.fromClip, column / 2};
    return {nullptr, column};
}

// Frames after the render time at which a cell's frame is taken. A row steps by the full
// column count, in a transition too. Wide, so that no spacing the host hands can overflow.
std::int64_t cellTimeOffset(const GridSettings& grid, int row, int timeIndex)
{
    const std::int64_t cell = std::int64_t{row} * grid.columns + timeIndex;
    return cell * grid.spacing + grid.offset;
}

// The cell copies whole 4-byte pixels, so it only takes images in the effect's one format:
// 8-bit RGBA. Any other image counts as one the host could not give.
void acquireOrThrow(ImageView& view, OfxImageClipHandle clip, double time)
{
    const bool usable =
        acquireImage(view, clip, time) && view.bitsPerComponent == 8 && !view.alphaOnly;
    if (!usable) throw OfxuNoImageException();
}

struct Cell {
    int x0, y0, width, height;
};

// Output pixel (x, y) of the cell takes the source pixel ((x - x0) * columns, (y - y0) * rows)
// counted from the source's own corner; transparent black where the source has none.
void drawCell(const ImageView& output, const ImageView& source, const Cell& cell,
              const GridSettings& grid)
{
    const int outputWidth = output.bounds.x2 - output.bounds.x1;
    const int outputHeight = output.bounds.y2 - output.bounds.y1;
    const int xs = std::max(cell.x0, 0);
    const int xe = std::min(cell.x0 + cell.width, outputWidth);
    const int ys = std::max(cell.y0, 0);
    const int ye = std::min(cell.y0 + cell.height, outputHeight);
    if (ys >= ye || xs >= xe) return;
    for (int y = ys; y < ye; ++y) {
        unsigned char* d = pixelAddress(output, xs, y);
        for (int x = xs; x < xe; ++x) {
            const unsigned char* p =
                pixelAddress(source, (x - cell.x0) * grid.columns, (y - cell.y0) * grid.rows);
            if (p != nullptr) {
                std::memcpy(d, p, 4);
            } else {
                std::memset(d, 0, 4);
            }
            d += 4;
        }
    }
}

// Columns are the outer loop, so a failing cell leaves the columns to its left drawn. The
// remainders of the two divisions, right of and above the cells, are never written.
void drawGrid(const TimeSliceInstance* record, OfxTime time, ImageView& output, ImageView& source)
{
    if (record == nullptr) throw OfxuNoImageException();
    acquireOrThrow(output, record->outputClip, time);
    const GridSettings grid = readSettings(*record, time);
    const int width = output.bounds.x2 - output.bounds.x1;
    const int height = output.bounds.y2 - output.bounds.y1;
    const int cellWidth = width / grid.columns;
    const int cellHeight = height / grid.rows;
    for (int col = 0; col < grid.columns; ++col) {
        const int x0 = col * cellWidth;
        if (x0 > width || (col + 1) * cellWidth < 0) continue;
        const ColumnSource column = columnSource(*record, col);
        for (int row = 0; row < grid.rows; ++row) {
            const int y0 = row * cellHeight;
            if (y0 > height || (row + 1) * cellHeight < 0) continue;
            const double cellTime =
                time + static_cast<double>(cellTimeOffset(grid, row, column.timeIndex));
            acquireOrThrow(source, column.clip, cellTime);
            drawCell(output, source, {x0, y0, cellWidth, cellHeight}, grid);
            releaseImage(source);
        }
    }
}

const char* clipName(const TimeSliceInstance& record, OfxImageClipHandle clip)
{
    if (clip == record.fromClip) return kOfxImageEffectTransitionSourceFromClipName;
    if (clip == record.toClip) return kOfxImageEffectTransitionSourceToClipName;
    return kOfxImageEffectSimpleSourceClipName;
}

// Sorted offsets as ranges of consecutive frames after `time`, first and last of each.
std::vector<double> rangesOf(std::vector<std::int64_t> offsets, OfxTime time)
{
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<double> ranges;
    for (std::size_t i = 0; i < offsets.size();) {
        std::size_t j = i;
        while (j + 1 < offsets.size() && offsets[j + 1] == offsets[j] + 1) ++j;
        ranges.push_back(time + static_cast<double>(offsets[i]));
        ranges.push_back(time + static_cast<double>(offsets[j]));
        i = j + 1;
    }
    return ranges;
}

}  // namespace

// Each source clip needs the frames its cells show, and no others.
OfxStatus framesNeeded(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs)
{
    const TimeSliceInstance* record = instanceOf(effect);
    if (record == nullptr || record->general) return kOfxStatReplyDefault;
    OfxTime time = 0.0;
    gSuites.property->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    const GridSettings grid = readSettings(*record, time);
    std::map<OfxImageClipHandle, std::vector<std::int64_t>> offsets;
    for (int col = 0; col < grid.columns; ++col) {
        const ColumnSource column = columnSource(*record, col);
        if (column.clip == nullptr) continue;
        for (int row = 0; row < grid.rows; ++row) {
            offsets[column.clip].push_back(cellTimeOffset(grid, row, column.timeIndex));
        }
    }
    for (const auto& [clip, clipOffsets] : offsets) {
        const std::vector<double> ranges = rangesOf(clipOffsets, time);
        const std::string property =
            std::string(kOfxImageClipPropFrameRange) + clipName(*record, clip);
        gSuites.property->propSetDoubleN(outArgs, property.c_str(), static_cast<int>(ranges.size()),
                                         ranges.data());
    }
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    OfxStatus status = kOfxStatOK;
    OfxTime time = 0.0;
    gSuites.property->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    const TimeSliceInstance* record = instanceOf(effect);
    ImageView output;
    ImageView source;
    try {
        drawGrid(record, time, output, source);
    } catch (const OfxuNoImageException&) {
        // A missing image is no failure while the host is aborting the render anyway. The
        // cells drawn before it stay drawn.
        if (gSuites.imageEffect->abort(effect) == 0) status = kOfxStatFailed;
    }
    releaseImage(output);
    releaseImage(source);
    return status;
}

}  // namespace vekt::timeslice
