// Pixelate's own render: the horizontal pass from the source into an intermediate image of the
// source's format, then the vertical pass from there into the output.
#pragma once

#include "framework/render_pass.h"

namespace vekt {

OfxStatus renderPixelate(RenderSetup& setup);

}  // namespace vekt
