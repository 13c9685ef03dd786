// The two ways a command fails: a command line that cannot be carried out as written, and a
// failure while carrying it out (a file that cannot be read or written, a render that fails).
#pragma once

#include <stdexcept>

namespace vekt::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Exits with kExitUsage: an unknown plug-in, parameter or device, a value of the wrong type or
// out of range, options that do not fit together.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vekt::cli
