// The suite calls a plug-in makes, as our host's trace spells them, built from what the calls
// should be.
#pragma once

#include <string>
#include <vector>

#include "effect_descriptions.h"

namespace vekt::testing {

// "propSetInt Name 0", ... or "propSetDoubleN Name 2": the calls that write the property.
std::vector<std::string> propertyWrites(const PropertyExpectation& property);

// The trace lines that are property writes, in order.
std::vector<std::string> writesIn(const std::vector<std::string>& trace);

}  // namespace vekt::testing
