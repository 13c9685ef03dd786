// The mirror axis in the kernel's terms, derived on the host from the angle, the centre, the
// window size and the output's pixel aspect ratio.
#pragma once

#include "framework/effect_tables.h"

namespace vekt {

// The arguments after the window size, par, cx, cy, a, b, c and n: the line a*x + b*y + c = 0
// through the centre (cx, cy), in pixels whose x unit is one square pixel wide, turned by the angle
// from the x axis, and n = a*a + b*b, the squared length of its normal (a, b).
DerivedValues<7> deriveMirrorAxis(const RenderValues& values);

}  // namespace vekt
