// Failures that Python sees as its LookupError family, a plug-in or parameter by a name that
// none has, and a plug-in that would not load.
#pragma once

#include <stdexcept>

namespace vekt::python {

class UnknownName : public std::runtime_error {
public:
    enum class Kind { Plugin, Parameter };
    UnknownName(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A plug-in found but not loaded or described, raised as vekt.PluginError.
class PluginFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vekt::python
