// Pixelate's own render: the horizontal pass from the source into an intermediate image of the
// source's format, then the vertical pass from there into the output.
#pragma once

#include <memory>

#include "framework/render_record.h"

namespace vekt {

std::unique_ptr<RenderPass> makePixelatePass();

}  // namespace vekt
