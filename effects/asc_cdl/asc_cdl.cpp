// ASC CDL: slope, offset and power per colour channel, then saturation, as a colourist grades.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    doubleParam("slope_R", "slope_R", 0.0, 100.0, 1.0),
    doubleParam("slope_G", "slope_G", 0.0, 100.0, 1.0),
    doubleParam("slope_B", "slope_B", 0.0, 100.0, 1.0),
    doubleParam("offset_R", "offset_R", -10.0, 10.0, 0.0),
    doubleParam("offset_G", "offset_G", -10.0, 10.0, 0.0),
    doubleParam("offset_B", "offset_B", -10.0, 10.0, 0.0),
    doubleParam("power_R", "power_R", 0.0, 10.0, 1.0),
    doubleParam("power_G", "power_G", 0.0, 10.0, 1.0),
    doubleParam("power_B", "power_B", 0.0, 10.0, 1.0),
    doubleParam("saturation", "saturation", 0.0, 100.0, 1.0),
};
constexpr const char* kKernels[] = {"ASCCDL"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vektmedia:ASC-CDL",
    .label = "ASC-CDL (SOP)",
    .grouping = "Vekt\\Color",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = true,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
