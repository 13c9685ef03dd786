// The suite calls a plug-in makes, as our host's trace spells them, built from what the calls
// should be.
#pragma once

#include <string>
#include <vector>

#include "tests/support/effect_descriptions.h"

namespace vekt::testing {

// "propSetInt Name 0", ... or "propSetDoubleN Name 2": the calls that write the property.
std::vector<std::string> propertyWrites(const PropertyExpectation& property);

// The calls every OpenCL render begins with: its arguments read, then its instance record.
std::vector<std::string> renderPrologue();

// The calls of a first build: the program suite fetched, the program built, each kernel made.
std::vector<std::string> firstBuild(const std::vector<std::string>& kernels);

// The trace lines that are property writes, in order.
std::vector<std::string> writesIn(const std::vector<std::string>& trace);

}  // namespace vekt::testing
