// Mirror's parameters, and the positions in that table its axis reads.
#pragma once

#include <cstddef>

#include "framework/effect_tables.h"

namespace vekt::mirror {

inline constexpr ParamDefinition kParams[] = {
    withHint(asAngle(doubleParam("Angle", "Angle", -180.0, 180.0, 0.0)),
             "turns the mirror's axis counterclockwise from horizontal"),
    withHint(double2DParam("Center", "Center", {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}),
             "the point the axis passes through, 0 to 1 across and up the frame"),
};
inline constexpr std::size_t kAngle = paramIndex(kParams, "Angle");
inline constexpr std::size_t kCentre = paramIndex(kParams, "Center");

}  // namespace vekt::mirror
