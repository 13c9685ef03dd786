// Mirror's parameters, and the positions in that table its axis reads.
#pragma once

#include <cstddef>

#include "framework/effect_tables.h"

namespace vekt::mirror {

inline constexpr ParamDefinition kParams[] = {
    doubleParam("Angle", "Angle", -180.0, 180.0, 0.0),
    double2DParam("Center", "Center", {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}),
};
inline constexpr std::size_t kAngle = paramIndex(kParams, "Angle");
inline constexpr std::size_t kCentre = paramIndex(kParams, "Center");

}  // namespace vekt::mirror
