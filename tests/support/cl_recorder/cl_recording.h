// Turning the call log on and off, and reading it.
#pragma once

#include <CL/cl.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_call.h"
#include "tests/support/cl_recorder/cl_function.h"
#include "tests/support/cl_recorder/cl_objects.h"
#include "tests/support/cl_recorder/cl_recorder_export.h"

namespace vekt::testing {

// A call is logged when recording was on as it began and the log was not cleared meanwhile.
VEKT_CL_RECORDER_API void startRecording();
VEKT_CL_RECORDER_API void stopRecording();
// Forgets the calls and the object problems recorded so far.
VEKT_CL_RECORDER_API void clearRecording();

// Clears and starts the recording for its lifetime. Only one may exist at a time.
class VEKT_CL_RECORDER_API Recording {
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The sequence number of the first call this recording can see.
    SequenceNumber startedAt() const { return startedAt_; }
    // The objects created during this recording that are still alive.
    std::vector<LiveObject> objectsLeftAlive() const;

private:
    SequenceNumber startedAt_;
};

// Shows `observer` each logged call as it finishes, on the thread that made it, while the
// object lives: a test can interleave the OpenCL calls with its own record of events.
class VEKT_CL_RECORDER_API CallObserver {
public:
    explicit CallObserver(std::function<void(const Call&)> observer);
    ~CallObserver();
    CallObserver(const CallObserver&) = delete;
    CallObserver& operator=(const CallObserver&) = delete;
};

// Copies of the logged calls, in call order.
VEKT_CL_RECORDER_API std::vector<Call> callsFrom(Caller caller = Caller::Any);
VEKT_CL_RECORDER_API std::vector<Call> callsOf(ClFunction function, Caller caller = Caller::Any);
// The functions' OpenCL names, in call order.
VEKT_CL_RECORDER_API std::vector<std::string> callNames(Caller caller = Caller::Any);
// Every clSetKernelArg logged for `kernel`, in call order.
VEKT_CL_RECORDER_API std::vector<SetKernelArgArgs> kernelArgs(cl_kernel kernel);
// Every clEnqueueNDRangeKernel logged, in call order.
VEKT_CL_RECORDER_API std::vector<EnqueueArgs> enqueues(Caller caller = Caller::Any);

}  // namespace vekt::testing
