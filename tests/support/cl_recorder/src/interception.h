// The path every interposed entry point takes: decide (fault, refusal), forward to the
// runtime, then count the objects and log the call.
//
// Each entry point passes __builtin_return_address(0) taken in its own body, so that the
// address lies in the module that called it. `describe` builds the logged arguments after
// the call, and only when the call is logged.
#pragma once

#include <CL/cl.h>

#include <optional>
#include <utility>

#include "tests/support/cl_recorder/src/caller_module.h"
#include "tests/support/cl_recorder/src/real_function.h"
#include "tests/support/cl_recorder/src/recorder_state.h"

namespace vekt::testing::detail {

template <class Describe>
CallArgs describeIfLogged(const CallTicket& ticket, Describe& describe)
{
    return ticket.logged() ? CallArgs{describe()} : CallArgs{};
}

// Entry points that return a status; `forward(real)` makes the real call.
template <ClFunction Function, auto Self, class Describe, class Forward>
cl_int interceptStatus(const void* returnAddress, Describe describe, Forward forward,
    const std::optional<ReferenceChange>& change = std::nullopt)
{
    const auto real = nextDefinition<Function, Self>();
    RecorderState& state = RecorderState::instance();
    CallTicket ticket = state.begin(Function, modulePathOf(returnAddress), change);
    const cl_int status = ticket.failure ? *ticket.failure : forward(real);
    CallArgs args = describeIfLogged(ticket, describe);
    state.finish(std::move(ticket), std::move(args), CallOutcome{status, nullptr, {}, {}});
    return status;
}

// Entry points that return a new object and store their status through errcode_ret;
// `forward(real, &status)` makes the real call.
template <ClFunction Function, auto Self, class Describe, class Forward>
auto interceptCreate(const void* returnAddress, ObjectKind kind, cl_int* errcodeRet,
    Describe describe, Forward forward)
{
    const auto real = nextDefinition<Function, Self>();
    RecorderState& state = RecorderState::instance();
    CallTicket ticket = state.begin(Function, modulePathOf(returnAddress), std::nullopt);
    cl_int status = CL_SUCCESS;
    decltype(forward(real, &status)) object = nullptr;
    if (ticket.failure) {
        status = *ticket.failure;
    } else {
        object = forward(real, &status);
    }
    if (errcodeRet != nullptr) {
        *errcodeRet = status;
    }
    CallArgs args = describeIfLogged(ticket, describe);
    CallOutcome outcome{status, object, kind, {object}};
    state.finish(std::move(ticket), std::move(args), std::move(outcome));
    return object;
}

}  // namespace vekt::testing::detail
