// The describe and describe-in-context actions: descriptor properties, clips and parameters.
#pragma once

#include "framework/effect_tables.h"
#include "openfx/core.h"

namespace vekt {

OfxStatus describe(OfxImageEffectHandle descriptor);
OfxStatus describeInContext(OfxImageEffectHandle descriptor);

// A double parameter whose display range equals its hard range.
OfxPropertySetHandle defineDoubleParam(OfxParamSetHandle paramSet, const char* scriptName,
                                       const char* label, double min, double max,
                                       double defaultValue);

void defineParam(OfxParamSetHandle paramSet, const ParamDefinition& param);

}  // namespace vekt
