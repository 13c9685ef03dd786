// The OpenFX parameter suite over the host's parameter sets.
#pragma once

#include "openfx/param.h"

namespace vekt::host {

const OfxParameterSuiteV1& parameterSuite();

}  // namespace vekt::host
