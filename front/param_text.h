// Parameters as the command line shows them: type names, ranges and values in the form that
// --set takes back.
#pragma once

#include <string>
#include <vector>

#include "host/param.h"

namespace vekt::front {

// Parameters a user can set: those with a value, secret ones included.
bool takesValue(const host::Param& param);
bool isSecret(const host::Param& param);

// "double", "2D double", "RGB colour", "choice", ...
std::string typeName(const host::Param& param);
// "0 to 1", "(0, 0) to (1, 1)"; empty when the parameter has no range.
std::string rangeText(const host::Param& param);
// The numbers of a default, minimum or maximum property, integers as doubles; empty when the
// parameter does not have it.
std::vector<double> propertyNumbers(const host::Param& param, const char* property);
// As --set takes it: "0.5", "0.25,0.75", "Midtones", "true".
std::string valueText(const host::Param& param, const std::vector<double>& value);
std::string defaultText(const host::Param& param);
std::vector<std::string> choiceOptions(const host::Param& param);
// What --set takes for each option, in the options' order: its index for a choice, its
// enumeration value for a string choice.
std::vector<std::string> choiceKeys(const host::Param& param);
std::string label(const host::Param& param);
// The unit the plug-in gives the value in ("degrees", "frames", "pixels"); empty for others.
std::string unitText(const host::Param& param);
// The plug-in's one-line explanation of the parameter; empty when it gives none.
std::string hint(const host::Param& param);

}  // namespace vekt::front
