#include "effects/mirror/mirror_axis.h"

#include <cmath>

#include "effects/mirror/mirror_params.h"

namespace vekt {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

// Single precision throughout and each operation in the order written, so that the kernel gets
// the same bits on every build and machine.
DerivedValues<7> deriveMirrorAxis(const RenderValues& values)
{
    using namespace mirror;
    const float angle = static_cast<float>(values.params[kAngle].components[0]);
    const float centreX = static_cast<float>(values.params[kCentre].components[0]);
    const float centreY = static_cast<float>(values.params[kCentre].components[1]);
    const float par = static_cast<float>(values.outputPixelAspect);

    const float cx = (static_cast<float>(values.width - 1) * centreX) * par;
    const float cy = static_cast<float>(values.height - 1) * centreY;
    const float radians = angle * kRadiansPerDegree;
    const float a = std::sin(radians);
    const float b = -std::cos(radians);
    const float c = (-(a * cx)) - (b * cy);
    const float n = b * b + a * a;

    return {floatArgument(par), floatArgument(cx), floatArgument(cy), floatArgument(a),
            floatArgument(b),   floatArgument(c),  floatArgument(n)};
}

}  // namespace vekt
