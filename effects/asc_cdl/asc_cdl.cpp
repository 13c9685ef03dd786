// ASC CDL: slope, offset and power per colour channel, then saturation, as a colourist grades.
#include "framework/framework.h"

namespace vekt {
namespace {

// The defaults, slope 1, offset 0, power 1 and saturation 1, leave colours within 0 to 1 as they
// are. With slope 2, offset -0.1 and power 2, a red of 0.3 becomes 0.6, then 0.5, then 0.25 before
// saturation is applied.
constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("slope_R", "slope_R", 0.0, 100.0, 1.0),
             "multiplies red before the offset; 1 leaves it"),
    withHint(doubleParam("slope_G", "slope_G", 0.0, 100.0, 1.0),
             "multiplies green before the offset; 1 leaves it"),
    withHint(doubleParam("slope_B", "slope_B", 0.0, 100.0, 1.0),
             "multiplies blue before the offset; 1 leaves it"),
    withHint(doubleParam("offset_R", "offset_R", -10.0, 10.0, 0.0),
             "is added to red after the slope; 0 leaves it"),
    withHint(doubleParam("offset_G", "offset_G", -10.0, 10.0, 0.0),
             "is added to green after the slope; 0 leaves it"),
    withHint(doubleParam("offset_B", "offset_B", -10.0, 10.0, 0.0),
             "is added to blue after the slope; 0 leaves it"),
    withHint(doubleParam("power_R", "power_R", 0.0, 10.0, 1.0),
             "the power red is raised to, after clamping to 0 to 1; 1 leaves it"),
    withHint(doubleParam("power_G", "power_G", 0.0, 10.0, 1.0),
             "the power green is raised to, after clamping to 0 to 1; 1 leaves it"),
    withHint(doubleParam("power_B", "power_B", 0.0, 10.0, 1.0),
             "the power blue is raised to, after clamping to 0 to 1; 1 leaves it"),
    withHint(doubleParam("saturation", "saturation", 0.0, 100.0, 1.0),
             "Rec. 709 saturation: 0 is grey, 1 leaves the colour, above 1 richer"),
};
// The kernel name has no hyphen, unlike the identifier below, so one can't be swapped for the
// other.
constexpr const char* kKernels[] = {"ASCCDL"};

}  // namespace

// Hosts save the identifier and the parameter names in projects, so changing either breaks
// projects that use the effect; the label is display text. Designated initializers must stay in
// the order EffectTables declares its members.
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
