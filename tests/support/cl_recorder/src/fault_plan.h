// The injected faults in force and the decision, call by call, whether one fires.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/cl_recorder/cl_function.h"

namespace vekt::testing::detail {

struct FaultRule {
    ClFunction function = ClFunction::CreateKernel;
    cl_int error = CL_SUCCESS;
    // Which matching call fails, 1 for the first; every one when empty.
    std::optional<unsigned> nth;
    Caller caller = Caller::Any;
};

class FaultPlan {
public:
    std::uint64_t add(const FaultRule& rule);
    void remove(std::uint64_t id);
    // Counts the call against every rule it matches; the first rule that fires gives the error.
    std::optional<cl_int> decide(ClFunction function, bool fromPlugin);
    unsigned timesFired(std::uint64_t id) const;

private:
    struct Entry {
        std::uint64_t id;
        FaultRule rule;
        unsigned matchingCalls = 0;
        unsigned fired = 0;
    };

    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace vekt::testing::detail
