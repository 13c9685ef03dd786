#include "effects/linear_wipe/wipe_geometry.h"

#include <cmath>

#include "effects/linear_wipe/wipe_params.h"

namespace vekt {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// The wipe travels from the corner (startX, startY) of the unit square to the opposite one,
// along the normal (normalX, normalY) of its edge. Everything is single precision and in this
// order, so that the arguments come out bit for bit the same on every platform.
struct EdgeFrame {
    float lastColumn;  // W - 1
    float lastRow;     // H - 1
    float aspect;
    int startX;
    int startY;
    float normalX;
    float normalY;

    // The offset d of the edge line normalX * x * aspect + normalY * y + d = 0 that passes
    // through the point `travel` of the way from the start corner to the opposite one.
    float offsetAt(float travel) const
    {
        const float pointX =
            static_cast<float>(1 - 2 * startX) * travel + static_cast<float>(startX);
        const float pointY =
            static_cast<float>(1 - 2 * startY) * travel + static_cast<float>(startY);
        return -(((pointX * normalX) * lastColumn) * aspect) - ((pointY * normalY) * lastRow);
    }
};

}  // namespace

DerivedValues<10> deriveWipeGeometry(const RenderValues& values)
{
    using namespace linear_wipe;
    const float transition = static_cast<float>(values.params[kTransition].components[0]);
    const float angle = static_cast<float>(values.params[kAngle].components[0]);
    const float feather = static_cast<float>(values.params[kFeather].components[0]);
    const float aspect = static_cast<float>(values.outputPixelAspect);
    const float width = static_cast<float>(values.width);
    const float height = static_cast<float>(values.height);

    const float squareWidth = width * aspect;
    const float shorterSide = squareWidth > height ? height : squareWidth;
    const float minFeather = 2.0f / shorterSide;
    const float bandWidth = feather >= minFeather ? feather : minFeather;
    const float leading = (bandWidth + 1.0f) * transition;

    const float radians = angle * kRadiansPerDegree;
    const EdgeFrame frame{
        .lastColumn = static_cast<float>(values.width - 1),
        .lastRow = static_cast<float>(values.height - 1),
        .aspect = aspect,
        .startX = angle > 90.0f && angle <= 270.0f ? 1 : 0,
        .startY = angle <= 180.0f ? 1 : 0,
        .normalX = std::cos(radians),
        .normalY = -std::sin(radians),
    };

    return {floatArgument(aspect),
            floatArgument(minFeather),
            floatArgument(bandWidth),
            floatArgument(leading),
            intArgument(frame.startX),
            intArgument(frame.startY),
            floatArgument(frame.normalX),
            floatArgument(frame.normalY),
            floatArgument(frame.offsetAt(leading - bandWidth)),
            floatArgument(frame.offsetAt(leading))};
}

}  // namespace vekt
