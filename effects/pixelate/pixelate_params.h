// Pixelate's parameters, and the positions in that table its passes read.
#pragma once

#include <cstddef>

#include "framework/effect_tables.h"

namespace vekt::pixelate {

// The order is fixed: PixelatePass::run takes entry 0 as horizontal and entry 1 as vertical by
// plain index.
inline constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("HorizontalPixelization", "Horizontal pixelization", 0.0, 1.0, 0.75),
             "the blocks' width: 0 finest, 1 one block across the longer side"),
    withHint(doubleParam("VerticalPixelization", "Vertical pixelization", 0.0, 1.0, 0.75),
             "the blocks' height: 0 finest, 1 one block across the longer side"),
};
// Evaluates to 0, and kVertical to 1; renaming a script name above without changing it here stops
// the build.
inline constexpr std::size_t kHorizontal = paramIndex(kParams, "HorizontalPixelization");
inline constexpr std::size_t kVertical = paramIndex(kParams, "VerticalPixelization");

}  // namespace vekt::pixelate
