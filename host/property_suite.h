// The OpenFX property suite over the host's property sets.
#pragma once

#include "openfx/property.h"

namespace vekt::host {

const OfxPropertySuiteV1& propertySuite();

}  // namespace vekt::host
