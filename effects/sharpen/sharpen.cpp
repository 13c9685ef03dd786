// Sharpen: an unsharp mask of fixed size whose strength is "Amount".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("Amount", "Amount", 0.0, 1.0, 0.5),
             "the strength of the unsharp mask: 0 the source, 1 the strongest"),
};
constexpr const char* kKernels[] = {"Sharpen"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Sharpen",
    .label = "Sharpen",
    .grouping = "Vekt\\Blur",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
};

}  // namespace vekt
