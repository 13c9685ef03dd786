// Mirror: the source reflected across an axis through "Center", turned by "Angle".
#include "effects/mirror/mirror_axis.h"
#include "effects/mirror/mirror_params.h"
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kKernels[] = {"Mirror"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Mirror",
    .label = "Mirror",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = mirror::kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
    .readsOutputPixelAspect = true,
    .deriveArguments = deriveArgumentsWith<deriveMirrorAxis>,
};

}  // namespace vekt
