// Parameter values given on the command line, checked against each parameter's type and range.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "front/errors.h"
#include "host/param.h"

namespace vekt::front {

class ParameterError : public UsageError {
public:
    using UsageError::UsageError;
};
// No parameter has the name given; the message lists near matches or the parameters there are.
class UnknownParameterError : public ParameterError {
public:
    using ParameterError::ParameterError;
};

// "NAME=VALUE", or "NAME@TIME=VALUE" for a keyframe at TIME.
struct ParameterSetting {
    std::string name;
    std::optional<double> time;
    std::string value;
};

ParameterSetting parseSetting(const std::string& text);

// The parameter a user means by `name`: the one of that script name, else the one whose script
// name or label it is in any letter case. Throws ParameterError naming the candidates when
// several fit, or the parameters there are when none does.
host::Param& findParameter(host::ParamSet& params, const std::string& name);

// Sets the value, or a key at the setting's time. Numbers of a multi-dimensional parameter are
// separated by commas; a choice takes its option's label (any letter case) or index; a
// boolean true/false, on/off, yes/no or 1/0.
void applySetting(host::ParamSet& params, const ParameterSetting& setting);

}  // namespace vekt::front
