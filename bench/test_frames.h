// Source frames for the benchmarks: deterministic noise over the whole normalised range at the
// frame's depth, so that no effect meets a shortcut such as a flat image.
#pragma once

#include <memory>

#include "host/image.h"

namespace vekt::bench {

// The frame of `bounds` at `depth` for `seed`. The frames of the last size and depth asked for
// are kept and shared, since making a 4K float frame costs about as much as rendering it.
std::shared_ptr<const host::Image> noiseFrame(host::PixelDepth depth, host::Bounds bounds,
                                              unsigned seed);

}  // namespace vekt::bench
