// Where Linear Wipe's edge lies for one render, worked out on the host for the kernel.
#pragma once

#include "framework/effect_tables.h"

namespace vekt {

// The arguments after the window size: the pixel aspect ratio, the smallest feather, the
// effective feather, the leading edge's travel, the start corner (two ints), the edge's normal
// and the offsets of the trailing and leading edge lines.
DerivedValues<10> deriveWipeGeometry(const RenderValues& values);

}  // namespace vekt
