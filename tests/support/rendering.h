// Rendering an effect under test on images made for the test.
#pragma once

#include <string>

#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {

// Connects `source` to every input clip, sets the depth, renders `window` at `time` and
// returns the output after checking that the render succeeded.
Image renderAt(EffectUnderTest& effect, PixelDepth depth, Bounds window, const Image& source,
               OfxTime time = 0.0);

// Sets a parameter's value for all time.
void setParam(EffectUnderTest& effect, const std::string& name, std::vector<double> value);

}  // namespace vekt::testing
