// The recorder's definitions of the command-queue entry points.
#include <CL/cl.h>

#include "tests/support/cl_recorder/cl_recorder_export.h"
#include "tests/support/cl_recorder/src/interception.h"

using namespace vekt::testing;

extern "C" {

// Uses the same argument type as the image query. The two flags separate a size query, with
// param_value null, from one that fetches the value; the value itself is not logged.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clGetCommandQueueInfo(cl_command_queue command_queue,
    cl_command_queue_info param_name, size_t param_value_size, void* param_value,
    size_t* param_value_size_ret)
{
    return detail::interceptStatus<ClFunction::GetCommandQueueInfo, &clGetCommandQueueInfo>(
        __builtin_return_address(0),
        [&] {
            return InfoQueryArgs{command_queue, param_name, param_value_size,
                param_value != nullptr, param_value_size_ret != nullptr};
        },
        [&](auto real) {
            return real(
                command_queue, param_name, param_value_size, param_value, param_value_size_ret);
        });
}

// Flushing submits the queued commands without waiting for them, so a logged success does not mean
// that they have run.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clFlush(cl_command_queue command_queue)
{
    return detail::interceptStatus<ClFunction::Flush, &clFlush>(__builtin_return_address(0),
        [&] { return HandleArgs{command_queue}; },
        [&](auto real) { return real(command_queue); });
}

// The real call blocks until the queued commands are complete. The log entry is finished only
// after that wait, so calls made by other threads in the meantime may finish theirs earlier.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clFinish(cl_command_queue command_queue)
{
    return detail::interceptStatus<ClFunction::Finish, &clFinish>(__builtin_return_address(0),
        [&] { return HandleArgs{command_queue}; },
        [&](auto real) { return real(command_queue); });
}

// Image copies are logged with the image they copy to or from.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clEnqueueWriteImage(cl_command_queue command_queue,
    cl_mem image, cl_bool blocking_write, const size_t* origin, const size_t* region,
    size_t input_row_pitch, size_t input_slice_pitch, const void* ptr,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event)
{
    // The queue, region, pitches and events are not logged. In a non-blocking write the runtime
    // may read ptr after this function has returned, so the caller's own pointer is forwarded, not
    // a temporary copy.
    return detail::interceptStatus<ClFunction::EnqueueWriteImage, &clEnqueueWriteImage>(
        __builtin_return_address(0), [&] { return HandleArgs{image}; },
        [&](auto real) {
            return real(command_queue, image, blocking_write, origin, region, input_row_pitch,
                input_slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
        });
}

VEKT_CL_RECORDER_API cl_int CL_API_CALL clEnqueueReadImage(cl_command_queue command_queue,
    cl_mem image, cl_bool blocking_read, const size_t* origin, const size_t* region,
    size_t row_pitch, size_t slice_pitch, void* ptr, cl_uint num_events_in_wait_list,
    const cl_event* event_wait_list, cl_event* event)
{
    // In a non-blocking read the memory behind ptr may still be unfilled when the logged arguments
    // are built, so they must not look at the pixels. As with the write, just the image handle is
    // kept.
    return detail::interceptStatus<ClFunction::EnqueueReadImage, &clEnqueueReadImage>(
        __builtin_return_address(0), [&] { return HandleArgs{image}; },
        [&](auto real) {
            return real(command_queue, image, blocking_read, origin, region, row_pitch,
                slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
        });
}

// Buffer copies and mappings are logged with the buffer, as image copies are.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue,
    cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size, const void* ptr,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event)
{
    return detail::interceptStatus<ClFunction::EnqueueWriteBuffer, &clEnqueueWriteBuffer>(
        __builtin_return_address(0), [&] { return HandleArgs{buffer}; },
        [&](auto real) {
            return real(command_queue, buffer, blocking_write, offset, size, ptr,
                num_events_in_wait_list, event_wait_list, event);
        });
}

VEKT_CL_RECORDER_API cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue,
    cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size, void* ptr,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event)
{
    return detail::interceptStatus<ClFunction::EnqueueReadBuffer, &clEnqueueReadBuffer>(
        __builtin_return_address(0), [&] { return HandleArgs{buffer}; },
        [&](auto real) {
            return real(command_queue, buffer, blocking_read, offset, size, ptr,
                num_events_in_wait_list, event_wait_list, event);
        });
}

// A mapping makes no object: its status is recorded, and a failed one maps nothing.
VEKT_CL_RECORDER_API void* CL_API_CALL clEnqueueMapBuffer(cl_command_queue command_queue,
    cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags, size_t offset, size_t size,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event,
    cl_int* errcode_ret)
{
    void* mapped = nullptr;
    const cl_int status = detail::interceptStatus<ClFunction::EnqueueMapBuffer, &clEnqueueMapBuffer>(
        __builtin_return_address(0), [&] { return HandleArgs{buffer}; },
        [&](auto real) {
            cl_int result = CL_SUCCESS;
            mapped = real(command_queue, buffer, blocking_map, map_flags, offset, size,
                num_events_in_wait_list, event_wait_list, event, &result);
            return result;
        });
    if (errcode_ret != nullptr) *errcode_ret = status;
    return status == CL_SUCCESS ? mapped : nullptr;
}

}  // extern "C"
