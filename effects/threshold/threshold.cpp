// Threshold: the source reduced to black and white, split where its luma meets "Threshold".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("Threshold", "Threshold", 0.0, 1.0, 0.25),
             "the Rec. 709 luma at and above which a pixel turns white"),
};
constexpr const char* kKernels[] = {"v3"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Threshold",
    .label = "Threshold",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
