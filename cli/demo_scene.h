// The demo's built-in pictures, painted in code: a landscape of hills under a sky with the sun
// or the moon, with a strip of colour swatches and a grey ramp along the bottom to show what
// effects do to colour.
#pragma once

#include "host/image.h"

namespace vekt::cli {

enum class Scene { Day, Night };

// A float RGBA image, opaque, rows bottom to top.
host::Image paintScene(Scene scene, int width, int height);

// The image moved `shift` pixels to the right, wrapping round: frames of a sequence in which
// something changes from frame to frame.
host::Image scrolled(const host::Image& image, int shift);

}  // namespace vekt::cli
