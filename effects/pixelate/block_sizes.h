// Pixelate's block sizes: how many pixels of the render window each block spans across and
// down, from the two pixelization parameters.
#pragma once

namespace vekt {

struct BlockSizes {
    float width;
    float height;
};

// How many blocks, less one, fit along the frame's longer side for a pixelization of `p`:
// 8930 at 0, falling steeply, to 0 at 1.
double blockCount(double p);

// Blocks of equal parameters are square on a display: the width in pixels times the pixel
// aspect ratio equals the height.
BlockSizes blockSizes(int width, int height, double pixelAspect, double horizontal,
                      double vertical);

}  // namespace vekt
