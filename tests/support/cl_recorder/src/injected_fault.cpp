/*
 * Plans failures for chosen OpenCL calls and ties each planned rule to the lifetime of a handle.
 * Both factories go through inject, which registers the rule with the shared RecorderState and
 * returns its id. The handle keeps that id, and destroying or overwriting the handle removes the
 * rule.
 */
#include "tests/support/cl_recorder/cl_fault.h"

#include <stdexcept>
#include <utility>

#include "tests/support/cl_recorder/src/fault_plan.h"
#include "tests/support/cl_recorder/src/interposition_check.h"
#include "tests/support/cl_recorder/src/recorder_state.h"

namespace vekt::testing {

namespace {

std::uint64_t inject(const detail::FaultRule& rule)
{
    // Checked first, so that a bypassed recorder throws before a rule is added.
    detail::requireInterposition();
    return detail::RecorderState::instance().addFault(rule);
}

}  // namespace

InjectedFault InjectedFault::onNthCall(ClFunction function, unsigned n, cl_int error,
    Caller caller)
{
    if (n == 0) {
        throw std::invalid_argument("InjectedFault::onNthCall: calls are counted from 1");
    }
    return InjectedFault{inject({function, error, n, caller})};
}

InjectedFault InjectedFault::onEveryCall(ClFunction function, cl_int error, Caller caller)
{
    return InjectedFault{inject({function, error, std::nullopt, caller})};
}

InjectedFault::InjectedFault(std::uint64_t id) : id_{id} {}

// Id 0 marks a handle without a rule, so the moved-from object's destructor removes nothing.
InjectedFault::InjectedFault(InjectedFault&& other) noexcept : id_{std::exchange(other.id_, 0)}
{
}

InjectedFault& InjectedFault::operator=(InjectedFault&& other) noexcept
{
    if (this != &other) {
        // Must precede the assignment, which overwrites the only id the old rule can be removed
        // by.
        withdraw();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

InjectedFault::~InjectedFault()
{
    withdraw();
}

unsigned InjectedFault::timesFired() const
{
    return detail::RecorderState::instance().timesFired(id_);
}

void InjectedFault::withdraw() noexcept
{
    if (id_ != 0) {
        detail::RecorderState::instance().removeFault(id_);
    }
}

}  // namespace vekt::testing
