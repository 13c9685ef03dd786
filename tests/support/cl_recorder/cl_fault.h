// Failures injected into chosen OpenCL calls. A failed call is not passed on to the runtime:
// it returns the error (calls that return an object return null and store the error through
// errcode_ret), and is recorded with Disposition::FailedByFault.
#pragma once

#include <CL/cl.h>

#include <cstdint>

#include "tests/support/cl_recorder/cl_function.h"
#include "tests/support/cl_recorder/cl_recorder_export.h"

namespace vekt::testing {

// Withdrawn when it goes out of scope.
class [[nodiscard]] VEKT_CL_RECORDER_API InjectedFault {
public:
    // Fails the n-th call of `function` from `caller`s counted from now, n = 1 being the
    // next one, and then no more. Throws std::invalid_argument for n = 0.
    static InjectedFault onNthCall(ClFunction function, unsigned n, cl_int error,
        Caller caller = Caller::Any);
    // Fails every call of `function` from `caller`s while it lives.
    static InjectedFault onEveryCall(ClFunction function, cl_int error,
        Caller caller = Caller::Any);

    InjectedFault(InjectedFault&& other) noexcept;
    InjectedFault& operator=(InjectedFault&& other) noexcept;
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;
    ~InjectedFault();

    unsigned timesFired() const;

private:
    explicit InjectedFault(std::uint64_t id);
    void withdraw() noexcept;

    // 0 once moved from.
    std::uint64_t id_;
};

}  // namespace vekt::testing
