// Accounting of the kernels, programs and memory objects whose create, retain and release
// calls passed through the recorder.
//
// Each handle is counted from its create call: +1 for every retain, -1 for every release. A
// release by a plug-in must be covered by a reference the plug-in holds: one it created, one
// it retained, or a program the test handed over with handOverToPlugin(). Anything else is a
// plug-in releasing an object its host owns.
#pragma once

#include <CL/cl.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_call.h"
#include "tests/support/cl_recorder/cl_recorder_export.h"

namespace vekt::testing {

enum class ObjectKind {
    Kernel,
    Program,
    MemObject,
};

struct LiveObject {
    ObjectKind kind = ObjectKind::Kernel;
    const void* handle = nullptr;
    std::string creatingModule;
    cl_uint references = 0;
    SequenceNumber createdAt = 0;
};

enum class ObjectProblemKind {
    // Forwarded: the handle may come from somewhere the recorder cannot see.
    ReleaseOfUnknownHandle,
    // Refused, since the object is already gone.
    ReleasedTwice,
    // Refused, since the object is already gone.
    RetainedAfterLastRelease,
    // Forwarded: the object is still alive, so the call is legal, only wrong.
    PluginReleasedHostObject,
};

struct ObjectProblem {
    ObjectProblemKind kind = ObjectProblemKind::ReleaseOfUnknownHandle;
    ObjectKind objectKind = ObjectKind::Kernel;
    const void* handle = nullptr;
    std::string callingModule;
    // Empty when the handle was never seen created.
    std::string creatingModule;
    SequenceNumber sequence = 0;
};

// The objects whose count is above zero, oldest first, leaving out those created before
// `createdSince`.
VEKT_CL_RECORDER_API std::vector<LiveObject> liveObjects(SequenceNumber createdSince = 0);

// The problems seen since the recording was last cleared, in call order.
VEKT_CL_RECORDER_API std::vector<ObjectProblem> objectProblems();

// Drops what the accounting remembers of objects released to zero, so that a soak of many
// objects keeps no more than those alive. A later release of a forgotten object is then a
// release of an unknown handle, and goes on to the runtime.
VEKT_CL_RECORDER_API void forgetReleasedObjects();

// The reference the host's program-build call hands to the plug-in, so that the plug-in's
// release of this program is its own. Throws std::invalid_argument for a program that is not
// alive in the accounting.
VEKT_CL_RECORDER_API void handOverToPlugin(cl_program program);

// The reference count the runtime itself reports, when the query succeeds. Only meant for
// objects known to be alive: the runtime cannot answer for a freed one.
VEKT_CL_RECORDER_API std::optional<cl_uint> runtimeReferenceCount(cl_kernel kernel);
VEKT_CL_RECORDER_API std::optional<cl_uint> runtimeReferenceCount(cl_program program);
VEKT_CL_RECORDER_API std::optional<cl_uint> runtimeReferenceCount(cl_mem memObject);

}  // namespace vekt::testing
