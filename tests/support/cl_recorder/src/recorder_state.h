// The recorder's one shared state: the call log, the injected faults and the object
// accounting, all behind one mutex. No OpenCL call is made while it is held.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_call.h"
#include "tests/support/cl_recorder/cl_objects.h"
#include "tests/support/cl_recorder/src/fault_plan.h"
#include "tests/support/cl_recorder/src/object_ledger.h"

namespace vekt::testing::detail {

// What was decided about a call as it began.
struct CallTicket {
    SequenceNumber sequence = 0;
    ClFunction function = ClFunction::CreateKernel;
    std::string module;
    bool fromPlugin = false;
    // Set when the call must not reach the runtime and is to return this error instead.
    std::optional<cl_int> failure;
    Disposition disposition = Disposition::Forwarded;
    // Set when the call is to be logged: the log's epoch as the call began.
    std::optional<std::uint64_t> logEpoch;
    std::optional<AppliedChange> applied;

    bool logged() const { return logEpoch.has_value(); }
};

struct CallOutcome {
    cl_int status = CL_SUCCESS;
    const void* object = nullptr;
    ObjectKind createdKind = ObjectKind::Kernel;
    std::vector<const void*> created;
};

class RecorderState {
public:
    static RecorderState& instance();

    CallTicket begin(ClFunction function, std::string module,
        const std::optional<ReferenceChange>& change);
    void finish(CallTicket ticket, CallArgs args, CallOutcome outcome);

    void startRecording();
    void stopRecording();
    void clearRecording();
    // Clears and starts the recording, returning the number the next call gets; empty, and
    // nothing changed, when a recording is already on.
    std::optional<SequenceNumber> startAfreshUnlessRecording();
    std::vector<Call> calls() const;
    // Shown each logged call as it finishes; an empty function stops the showing.
    void setObserver(std::function<void(const Call&)> observer);

    std::uint64_t addFault(const FaultRule& rule);
    void removeFault(std::uint64_t id);
    unsigned timesFired(std::uint64_t id) const;

    std::vector<LiveObject> liveObjects(SequenceNumber createdSince) const;
    std::vector<ObjectProblem> objectProblems() const;
    void forgetReleasedObjects();
    void handOverToPlugin(const void* program);

private:
    void forgetRecorded();

    mutable std::mutex mutex_;
    SequenceNumber nextSequence_ = 1;
    bool recording_ = false;
    // Advanced by every clear, so that calls begun before it stay out of the log.
    std::uint64_t logEpoch_ = 0;
    std::vector<Call> log_;
    std::function<void(const Call&)> observer_;
    FaultPlan faults_;
    ObjectLedger ledger_;
};

}  // namespace vekt::testing::detail
