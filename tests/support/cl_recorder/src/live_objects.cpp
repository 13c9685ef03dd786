/*
 * Gives tests two independent views of OpenCL objects. The accounting functions forward to the
 * shared RecorderState, while runtimeReferenceCount asks the OpenCL runtime directly and leaves
 * the recorder's counts alone.
 */
#include "tests/support/cl_recorder/cl_objects.h"

#include "tests/support/cl_recorder/src/recorder_state.h"

namespace vekt::testing {

namespace {

// The runtime's count, asked through the getter that the recorder does not stand in for.
template <class Handle, class Getter>
std::optional<cl_uint> askRuntime(Getter getter, Handle handle, cl_uint param)
{
    cl_uint count = 0;
    // A failed query yields an empty optional, so that an error cannot be mistaken for a count of
    // zero.
    if (getter(handle, param, sizeof count, &count, nullptr) != CL_SUCCESS) {
        return std::nullopt;
    }
    return count;
}

}  // namespace

std::vector<LiveObject> liveObjects(SequenceNumber createdSince)
{
    return detail::RecorderState::instance().liveObjects(createdSince);
}

std::vector<ObjectProblem> objectProblems()
{
    return detail::RecorderState::instance().objectProblems();
}

void forgetReleasedObjects()
{
    detail::RecorderState::instance().forgetReleasedObjects();
}

void handOverToPlugin(cl_program program)
{
    detail::RecorderState::instance().handOverToPlugin(program);
}

// The handle's type selects the overload, and with it the matching getter and parameter. The count
// may be outdated on return if other threads retain or release the object.
std::optional<cl_uint> runtimeReferenceCount(cl_kernel kernel)
{
    return askRuntime(clGetKernelInfo, kernel, CL_KERNEL_REFERENCE_COUNT);
}

std::optional<cl_uint> runtimeReferenceCount(cl_program program)
{
    return askRuntime(clGetProgramInfo, program, CL_PROGRAM_REFERENCE_COUNT);
}

std::optional<cl_uint> runtimeReferenceCount(cl_mem memObject)
{
    return askRuntime(clGetMemObjectInfo, memObject, CL_MEM_REFERENCE_COUNT);
}

}  // namespace vekt::testing
