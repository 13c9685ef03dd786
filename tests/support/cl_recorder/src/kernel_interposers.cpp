// The recorder's definitions of the kernel entry points.
#include <CL/cl.h>

#include <algorithm>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder_export.h"
#include "tests/support/cl_recorder/src/argument_copies.h"
#include "tests/support/cl_recorder/src/interception.h"

using namespace vekt::testing;

extern "C" {

// errcode_ret may be null: the runtime is given interceptCreate's own status variable, which is
// copied out only when the caller passed a pointer.
VEKT_CL_RECORDER_API cl_kernel CL_API_CALL clCreateKernel(cl_program program,
    const char* kernel_name, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateKernel, &clCreateKernel>(
        __builtin_return_address(0), ObjectKind::Kernel, errcode_ret,
        [&] { return CreateKernelArgs{program, detail::copyText(kernel_name)}; },
        [&](auto real, cl_int* status) { return real(program, kernel_name, status); });
}

// Written out instead of using the shared templates, because one call can create several objects:
// interceptStatus reports none to the recorder and interceptCreate exactly one. The order of steps
// is the same as theirs.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clCreateKernelsInProgram(cl_program program,
    cl_uint num_kernels, cl_kernel* kernels, cl_uint* num_kernels_ret)
{
    const auto real =
        detail::nextDefinition<ClFunction::CreateKernelsInProgram, &clCreateKernelsInProgram>();
    detail::RecorderState& state = detail::RecorderState::instance();
    // The ticket must exist before the real call, since it decides whether that call is made. No
    // reference change is passed, as no existing kernel is retained or released.
    detail::CallTicket ticket = state.begin(ClFunction::CreateKernelsInProgram,
        detail::modulePathOf(__builtin_return_address(0)), std::nullopt);
    // The runtime writes to this local, so the number is known even when the caller passed null
    // for num_kernels_ret.
    cl_uint count = 0;
    const cl_int status =
        ticket.failure ? *ticket.failure : real(program, num_kernels, kernels, &count);
    std::vector<const void*> created;
    // After a failure, injected or real, the output parameters are not read, and created stays
    // empty so that no kernel is counted.
    if (status == CL_SUCCESS) {
        if (num_kernels_ret != nullptr) {
            *num_kernels_ret = count;
        }
        // A null array is a query for the number of kernels only; nothing is created then.
        if (kernels != nullptr) {
            // Reads only entries that the runtime filled and the array holds: with num_kernels 8
            // and count 3, the first three are taken and the other five, never written, are left
            // alone.
            created.assign(kernels, kernels + std::min(count, num_kernels));
        }
    }
    CallArgs args;
    if (ticket.logged()) {
        // Copies the list, because the original is moved into the outcome below.
        args = CreateKernelsInProgramArgs{program, num_kernels, created};
    }
    state.finish(std::move(ticket), std::move(args),
        detail::CallOutcome{status, nullptr, ObjectKind::Kernel, std::move(created)});
    return status;
}

VEKT_CL_RECORDER_API cl_int CL_API_CALL clRetainKernel(cl_kernel kernel)
{
    return detail::interceptStatus<ClFunction::RetainKernel, &clRetainKernel>(
        __builtin_return_address(0), [&] { return HandleArgs{kernel}; },
        [&](auto real) { return real(kernel); },
        detail::ReferenceChange{ObjectKind::Kernel, kernel, detail::ReferenceDirection::Retain});
}

VEKT_CL_RECORDER_API cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel)
{
    return detail::interceptStatus<ClFunction::ReleaseKernel, &clReleaseKernel>(
        __builtin_return_address(0), [&] { return HandleArgs{kernel}; },
        [&](auto real) { return real(kernel); },
        detail::ReferenceChange{ObjectKind::Kernel, kernel, detail::ReferenceDirection::Release});
}

// The bytes are copied before this function returns, while the caller's memory behind arg_value is
// still there. For a local memory argument arg_value is null and arg_size alone carries the
// information, so the size is logged separately.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint arg_index,
    size_t arg_size, const void* arg_value)
{
    return detail::interceptStatus<ClFunction::SetKernelArg, &clSetKernelArg>(
        __builtin_return_address(0),
        [&] {
            return SetKernelArgArgs{
                kernel, arg_index, arg_size, detail::copyBytes(arg_value, arg_size)};
        },
        [&](auto real) { return real(kernel, arg_index, arg_size, arg_value); });
}

// The offset and local size may be null by the OpenCL rules, hence the optional copies. Each array
// has work_dim entries, so for work_dim 2 only the first two count. Of the events, the log keeps
// the length of the wait list and whether an event was requested, not the handles.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue command_queue,
    cl_kernel kernel, cl_uint work_dim, const size_t* global_work_offset,
    const size_t* global_work_size, const size_t* local_work_size,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event)
{
    return detail::interceptStatus<ClFunction::EnqueueNDRangeKernel, &clEnqueueNDRangeKernel>(
        __builtin_return_address(0),
        [&] {
            return EnqueueArgs{command_queue, kernel, work_dim,
                detail::copyOptionalWorkSizes(global_work_offset, work_dim),
                detail::copyWorkSizes(global_work_size, work_dim),
                detail::copyOptionalWorkSizes(local_work_size, work_dim),
                num_events_in_wait_list, event != nullptr};
        },
        [&](auto real) {
            return real(command_queue, kernel, work_dim, global_work_offset, global_work_size,
                local_work_size, num_events_in_wait_list, event_wait_list, event);
        });
}

}  // extern "C"
