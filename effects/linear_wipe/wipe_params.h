// Linear Wipe's parameters, and the positions in that table its geometry reads.
#pragma once

#include <cstddef>

#include "framework/effect_tables.h"

namespace vekt::linear_wipe {

inline constexpr ParamDefinition kParams[] = {
    transitionParam(),
    withHint(asAngle(doubleParam("Angle", "Angle", 0.0, 360.0, 0.0)),
             "the direction the edge sweeps in"),
    withHint(doubleParam("Feather", "Feather", 0.0, 1.0, 0.05),
             "the soft band's width, as a fraction of the sweep"),
};
inline constexpr std::size_t kTransition = paramIndex(kParams, kOfxImageEffectTransitionParamName);
inline constexpr std::size_t kAngle = paramIndex(kParams, "Angle");
inline constexpr std::size_t kFeather = paramIndex(kParams, "Feather");

}  // namespace vekt::linear_wipe
