/*
 * Turns each pixelization parameter into a block count, then divides the window's pixels by that
 * count.
 */
#include "effects/pixelate/block_sizes.h"

#include <cmath>

namespace vekt {

double blockCount(double p)
{
    // The two curves nearly meet at 0.1, at about 900.55 here and 900.52 below.
    if (p < 0.1) return 9030.0 * std::exp(p * -22.0) - 100.0;
    const double p2 = p * p;
    const double p3 = p * p2;
    const double p4 = p2 * p2;
    return (((525.0 * p4 - 2135.0 * p3) + 3760.0 * p2) - 3350.0 * p) + 1200.0;
}

BlockSizes blockSizes(int width, int height, double pixelAspect, double horizontal,
                      double vertical)
{
    const double w = width;
    const double h = height;
    const double aspect = (w * pixelAspect) / h;
    const double across = blockCount(horizontal) + 1.0;
    const double down = blockCount(vertical) + 1.0;
    // The longer side on a display holds `across` (or `down`) blocks.
    if (aspect >= 1.0) {
        // At 1920x1080 with square pixels and both parameters 1, each size comes to 1920.
        return {static_cast<float>(w / across), static_cast<float>(h / (down / aspect))};
    }
    return {static_cast<float>(w / (across * aspect)), static_cast<float>(h / down)};
}

}  // namespace vekt
