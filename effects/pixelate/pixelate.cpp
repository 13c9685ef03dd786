// Pixelate: the source as a mosaic of blocks, whose width and height follow the two
// pixelization parameters, drawn by a horizontal and a vertical pass.
#include "effects/pixelate/pixelate_params.h"
#include "effects/pixelate/pixelate_render.h"
#include "framework/framework.h"

namespace vekt {
namespace {

// The horizontal pass, then the vertical pass.
constexpr const char* kKernels[] = {"k1726ec2a1", "k1726ec2a0"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Pixelate",
    .label = "Pixelate",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = pixelate::kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
    .readsOutputPixelAspect = true,
    .makePass = makePixelatePass,
};

}  // namespace vekt
