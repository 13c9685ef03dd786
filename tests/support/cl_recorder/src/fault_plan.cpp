/*
 * Keeps the fault rules in the order they were added and asks them about each call. Ids start at 1
 * and are not reused, which leaves 0 free to mean no rule.
 */
#include "tests/support/cl_recorder/src/fault_plan.h"

#include <algorithm>

namespace vekt::testing::detail {

std::uint64_t FaultPlan::add(const FaultRule& rule)
{
    entries_.push_back({nextId_, rule});
    return nextId_++;
}

void FaultPlan::remove(std::uint64_t id)
{
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

std::optional<cl_int> FaultPlan::decide(ClFunction function, bool fromPlugin)
{
    std::optional<cl_int> error;
    for (Entry& entry : entries_) {
        const FaultRule& rule = entry.rule;
        if (rule.function != function || (rule.caller == Caller::Plugin && !fromPlugin)) {
            continue;
        }
        ++entry.matchingCalls;
        const bool fires = !rule.nth || entry.matchingCalls == *rule.nth;
        // No early exit: later rules must still count this call. If two rules both name call 2,
        // the first gives the error and the second is passed over without firing.
        if (fires && !error) {
            ++entry.fired;
            error = rule.error;
        }
    }
    return error;
}

unsigned FaultPlan::timesFired(std::uint64_t id) const
{
    const auto entry = std::ranges::find(entries_, id, &Entry::id);
    return entry == entries_.end() ? 0 : entry->fired;
}

}  // namespace vekt::testing::detail
