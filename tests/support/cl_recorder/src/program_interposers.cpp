// The recorder's definitions of the program entry points.
#include <CL/cl.h>

#include "tests/support/cl_recorder/cl_recorder_export.h"
#include "tests/support/cl_recorder/src/argument_copies.h"
#include "tests/support/cl_recorder/src/interception.h"

using namespace vekt::testing;

extern "C" {

// The log gets the pieces joined into one text, whereas the runtime receives the caller's original
// count, strings and lengths. lengths may be null, which in OpenCL means that each string ends
// with a null character.
VEKT_CL_RECORDER_API cl_program CL_API_CALL clCreateProgramWithSource(cl_context context,
    cl_uint count, const char** strings, const size_t* lengths, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateProgramWithSource,
        &clCreateProgramWithSource>(__builtin_return_address(0), ObjectKind::Program,
        errcode_ret,
        [&] {
            return ProgramSourceArgs{context, detail::joinSources(count, strings, lengths)};
        },
        [&](auto real, cl_int* status) { return real(context, count, strings, lengths, status); });
}

// Only the context and the number of devices are logged, not the binaries or their lengths.
// binary_status is filled by the runtime alone, so when a planned failure replaces the real call
// it keeps the values the caller had there.
VEKT_CL_RECORDER_API cl_program CL_API_CALL clCreateProgramWithBinary(cl_context context,
    cl_uint num_devices, const cl_device_id* device_list, const size_t* lengths,
    const unsigned char** binaries, cl_int* binary_status, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateProgramWithBinary,
        &clCreateProgramWithBinary>(__builtin_return_address(0), ObjectKind::Program,
        errcode_ret, [&] { return ProgramBinaryArgs{context, num_devices}; },
        [&](auto real, cl_int* status) {
            return real(
                context, num_devices, device_list, lengths, binaries, binary_status, status);
        });
}

// kernel_names is a single text with the names separated by semicolons, and it is logged unsplit.
VEKT_CL_RECORDER_API cl_program CL_API_CALL clCreateProgramWithBuiltInKernels(
    cl_context context, cl_uint num_devices, const cl_device_id* device_list,
    const char* kernel_names, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateProgramWithBuiltInKernels,
        &clCreateProgramWithBuiltInKernels>(__builtin_return_address(0), ObjectKind::Program,
        errcode_ret,
        [&] {
            return ProgramBuiltInKernelsArgs{
                context, num_devices, detail::copyText(kernel_names)};
        },
        [&](auto real, cl_int* status) {
            return real(context, num_devices, device_list, kernel_names, status);
        });
}

// The callback goes to the runtime unwrapped, and the log only notes that there was one. With a
// callback the call may return before the build is done, so the logged status then says whether
// the build could start, not how it ended.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clBuildProgram(cl_program program, cl_uint num_devices,
    const cl_device_id* device_list, const char* options,
    void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data), void* user_data)
{
    return detail::interceptStatus<ClFunction::BuildProgram, &clBuildProgram>(
        __builtin_return_address(0),
        [&] {
            return BuildProgramArgs{
                program, num_devices, detail::copyText(options), pfn_notify != nullptr};
        },
        [&](auto real) {
            return real(program, num_devices, device_list, options, pfn_notify, user_data);
        });
}

// Handled as a create call although it works on existing programs, because its result is a new
// program with a reference of its own. A failed link may still return a program along with an
// error status, so interceptCreate passes object and status on separately.
VEKT_CL_RECORDER_API cl_program CL_API_CALL clLinkProgram(cl_context context,
    cl_uint num_devices, const cl_device_id* device_list, const char* options,
    cl_uint num_input_programs, const cl_program* input_programs,
    void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data), void* user_data,
    cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::LinkProgram, &clLinkProgram>(
        __builtin_return_address(0), ObjectKind::Program, errcode_ret,
        [&] {
            // The input programs appear by number only; their handles are not logged, and their
            // reference counts are not changed here.
            return LinkProgramArgs{context, num_devices, num_input_programs,
                detail::copyText(options), pfn_notify != nullptr};
        },
        [&](auto real, cl_int* status) {
            return real(context, num_devices, device_list, options, num_input_programs,
                input_programs, pfn_notify, user_data, status);
        });
}

// The handle is passed twice for different purposes: HandleArgs is for the log and is built only
// if the call is logged, while the ReferenceChange is for the accounting and is always handed to
// begin.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clRetainProgram(cl_program program)
{
    return detail::interceptStatus<ClFunction::RetainProgram, &clRetainProgram>(
        __builtin_return_address(0), [&] { return HandleArgs{program}; },
        [&](auto real) { return real(program); },
        detail::ReferenceChange{
            ObjectKind::Program, program, detail::ReferenceDirection::Retain});
}

// If the ticket carries a failure, the real release is not made, and the runtime's own count stays
// as it was. The argument copy runs after the release and so may use only the handle's value.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clReleaseProgram(cl_program program)
{
    return detail::interceptStatus<ClFunction::ReleaseProgram, &clReleaseProgram>(
        __builtin_return_address(0), [&] { return HandleArgs{program}; },
        [&](auto real) { return real(program); },
        detail::ReferenceChange{
            ObjectKind::Program, program, detail::ReferenceDirection::Release});
}

}  // extern "C"
