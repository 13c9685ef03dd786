// The ways a command fails, each with its own exit status so that a script or a render farm can
// act on it: a command line that cannot be carried out as written, a failure while carrying it
// out (a file that cannot be read or written, a render that fails), and a machine that cannot
// render at all, whatever the job (no OpenCL device, no image library, out of device memory),
// where the same job may well succeed on another machine.
#pragma once

#include <stdexcept>

namespace vekt::front {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitMachineCannotRender = 3;

// Exits with kExitUsage: an unknown plug-in, parameter or device, a value of the wrong type or
// out of range, options that do not fit together.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exits with kExitMachineCannotRender: a fault of this machine rather than of the job.
class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vekt::front
