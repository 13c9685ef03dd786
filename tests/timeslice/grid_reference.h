// What a Time Slice render should leave in its output, worked out pixel by pixel from the rules
// of the grid, independently of how the plug-in loops over it.
#pragma once

#include <climits>
#include <string>

#include "host/image.h"
#include "openfx/image_effect.h"
#include "tests/timeslice/encoded_frames.h"

namespace vekt::testing {

struct GridCase {
    std::string context = kOfxImageEffectContextFilter;
    OfxTime time = 0.0;
    int spacing = 1;
    int offset = 0;
    int columns = 4;
    int rows = 4;
    host::Bounds output;
    // Every source frame's bounds; the frames are EncodedFrames.
    host::Bounds source;
    // How many cells, counted down each column and then across, are drawn before a failure.
    int cellsDrawn = INT_MAX;
};

// The output after the render, over the output bounds, starting from `before` there.
host::Image expectedGrid(const GridCase& grid, const host::Image& before);

}  // namespace vekt::testing
