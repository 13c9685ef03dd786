// Parameter values given on the command line, checked against the parameter's type and range.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "param.h"

namespace vekt::cli {

class ParameterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "NAME=VALUE" or "NAME@TIME=VALUE" (a keyframe at TIME).
struct ParameterSetting {
    std::string name;
    std::optional<double> time;
    std::string value;
};

ParameterSetting parseSetting(const std::string& text);

// Sets the value, or a key at the setting's time; a choice takes its option's index or label.
void applySetting(host::ParamSet& params, const ParameterSetting& setting);

}  // namespace vekt::cli
