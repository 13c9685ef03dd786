/*
 * A call passes through here twice. begin numbers it, lets the fault rules and then the object
 * ledger decide its fate, and returns a ticket; finish takes the ticket back with the outcome,
 * settles the accounting and logs the call. The mutex is free between the two halves, so calls
 * from several threads can overlap and finish in a different order than they began.
 */
#include "tests/support/cl_recorder/src/recorder_state.h"

#include <algorithm>
#include <utility>

#include "tests/support/cl_recorder/src/immortal.h"

namespace vekt::testing::detail {

RecorderState& RecorderState::instance()
{
    static Immortal<RecorderState> state;
    return state.get();
}

CallTicket RecorderState::begin(ClFunction function, std::string module,
    const std::optional<ReferenceChange>& change)
{
    CallTicket ticket;
    ticket.function = function;
    // Judged before module is moved from on the next line.
    ticket.fromPlugin = isPluginModule(module);
    ticket.module = std::move(module);

    const std::scoped_lock lock{mutex_};
    // Numbers are used up even when nothing is recorded, so the log can have gaps.
    ticket.sequence = nextSequence_++;
    if (recording_) {
        ticket.logEpoch = logEpoch_;
    }
    ticket.failure = faults_.decide(function, ticket.fromPlugin);
    // Returning before the ledger is asked means a faulted call changes no reference count, and
    // finish has nothing to revert.
    if (ticket.failure) {
        ticket.disposition = Disposition::FailedByFault;
        return ticket;
    }
    if (change) {
        ChangeVerdict verdict =
            ledger_.change(*change, {ticket.sequence, ticket.module, ticket.fromPlugin});
        if (verdict.refusal) {
            ticket.failure = verdict.refusal;
            ticket.disposition = Disposition::Refused;
        }
        ticket.applied = verdict.applied;
    }
    return ticket;
}

void RecorderState::finish(CallTicket ticket, CallArgs args, CallOutcome outcome)
{
    std::unique_lock lock{mutex_};
    const CallOrigin origin{ticket.sequence, ticket.module, ticket.fromPlugin};
    // Accounting comes before the epoch test, so objects are tracked whether or not the call is
    // logged.
    for (const void* handle : outcome.created) {
        if (handle != nullptr) {
            ledger_.created(outcome.createdKind, handle, origin);
        }
    }
    // begin counted the change in advance, so a failing status has to undo it.
    if (ticket.applied && outcome.status != CL_SUCCESS) {
        ledger_.revert(*ticket.applied);
    }
    // An empty epoch is unequal to any number, so this one test drops calls begun while not
    // recording as well as calls begun before a clear.
    if (ticket.logEpoch != logEpoch_) {
        return;
    }
    // Keeps the log sorted by sequence: with 4 and 7 logged, a late 5 goes between them.
    const auto position = std::ranges::upper_bound(log_, ticket.sequence, {}, &Call::sequence);
    const Call& call = *log_.insert(position,
        Call{ticket.sequence, ticket.function, std::move(ticket.module), std::move(args),
            outcome.status, outcome.object, ticket.disposition});
    if (!observer_) {
        return;
    }
    // Both are copied under the lock, since another thread may replace the observer or shift the
    // log after the unlock. Running unlocked lets the observer call the recorder itself without
    // deadlock.
    const auto observer = observer_;
    const Call shown = call;
    lock.unlock();
    observer(shown);
}

void RecorderState::setObserver(std::function<void(const Call&)> observer)
{
    const std::scoped_lock lock{mutex_};
    observer_ = std::move(observer);
}

void RecorderState::startRecording()
{
    const std::scoped_lock lock{mutex_};
    recording_ = true;
}

void RecorderState::stopRecording()
{
    const std::scoped_lock lock{mutex_};
    // The epoch stays the same, so a call already begun is still logged when it finishes.
    recording_ = false;
}

void RecorderState::clearRecording()
{
    const std::scoped_lock lock{mutex_};
    forgetRecorded();
}

std::optional<SequenceNumber> RecorderState::startAfreshUnlessRecording()
{
    const std::scoped_lock lock{mutex_};
    if (recording_) {
        return std::nullopt;
    }
    forgetRecorded();
    recording_ = true;
    return nextSequence_;
}

// Callers already hold mutex_, which is not recursive, so this must not lock it.
void RecorderState::forgetRecorded()
{
    ++logEpoch_;
    log_.clear();
    ledger_.forgetProblems();
}

std::vector<Call> RecorderState::calls() const
{
    const std::scoped_lock lock{mutex_};
    return log_;
}

std::uint64_t RecorderState::addFault(const FaultRule& rule)
{
    const std::scoped_lock lock{mutex_};
    return faults_.add(rule);
}

void RecorderState::removeFault(std::uint64_t id)
{
    const std::scoped_lock lock{mutex_};
    faults_.remove(id);
}

unsigned RecorderState::timesFired(std::uint64_t id) const
{
    const std::scoped_lock lock{mutex_};
    return faults_.timesFired(id);
}

std::vector<LiveObject> RecorderState::liveObjects(SequenceNumber createdSince) const
{
    const std::scoped_lock lock{mutex_};
    return ledger_.alive(createdSince);
}

std::vector<ObjectProblem> RecorderState::objectProblems() const
{
    const std::scoped_lock lock{mutex_};
    return ledger_.problems();
}

void RecorderState::forgetReleasedObjects()
{
    const std::scoped_lock lock{mutex_};
    ledger_.forgetReleased();
}

void RecorderState::handOverToPlugin(const void* program)
{
    const std::scoped_lock lock{mutex_};
    ledger_.handOverToPlugin(program);
}

}  // namespace vekt::testing::detail
