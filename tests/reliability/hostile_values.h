// Values a host should never send a parameter but may: not a number, infinities, numbers far
// outside the parameter's range and choice indices outside its options, made for each
// parameter from what the plug-in defined.
#pragma once

#include <string>
#include <vector>

#include "host/param.h"

namespace vekt::testing {

struct HostileSetting {
    std::string param;
    std::vector<double> value;
    std::string label;
};

// For each numeric parameter of the set, each hostile value of its kind, all of its components
// at once.
std::vector<HostileSetting> hostileSettings(const host::ParamSet& params);

}  // namespace vekt::testing
