#include "effects/mirror/mirror_axis.h"

#include <cmath>

namespace vekt {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// Positions in the effect's parameter table.
constexpr std::size_t kAngle = 0;
constexpr std::size_t kCentre = 1;

}  // namespace

// Single precision throughout and each operation in the order written, so that the kernel gets
// the same bits on every build and machine.
void deriveMirrorAxis(const RenderValues& values, DerivedArguments& derived)
{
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

    for (float value : {par, cx, cy, a, b, c, n}) derived.addFloat(value);
}

}  // namespace vekt
