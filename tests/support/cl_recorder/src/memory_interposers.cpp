// The recorder's definitions of the buffer and image entry points.
#include <CL/cl.h>

#include <optional>

#include "tests/support/cl_recorder/cl_recorder_export.h"
#include "tests/support/cl_recorder/src/argument_copies.h"
#include "tests/support/cl_recorder/src/interception.h"

using namespace vekt::testing;

namespace {

// Copies the description by value, so that the logged arguments do not depend on the caller's
// struct outliving the call. A null pointer becomes an empty optional, which keeps it distinct
// from a description full of zeros.
std::optional<ImageDescription> copyDescription(const cl_image_desc* description)
{
    if (description == nullptr) {
        return std::nullopt;
    }
    // The initializers are positional, so their order must follow the members of ImageDescription.
    // The last one copies just the buffer handle and takes no reference on it.
    return ImageDescription{description->image_type, description->image_width,
        description->image_height, description->image_depth, description->image_array_size,
        description->image_row_pitch, description->image_slice_pitch,
        description->num_mip_levels, description->num_samples, description->buffer};
}

}  // namespace

extern "C" {

// host_ptr is logged as an address; the memory behind it is not read, whatever the size.
VEKT_CL_RECORDER_API cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags,
    size_t size, void* host_ptr, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateBuffer, &clCreateBuffer>(
        __builtin_return_address(0), ObjectKind::MemObject, errcode_ret,
        [&] { return BufferArgs{context, flags, size, host_ptr}; },
        [&](auto real, cl_int* status) { return real(context, flags, size, host_ptr, status); });
}

// The sub-buffer is reported as a new object of its own, and no reference change is passed for the
// parent buffer. Of the creation parameters only the type is logged; the region behind
// buffer_create_info goes to the runtime alone.
VEKT_CL_RECORDER_API cl_mem CL_API_CALL clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags,
    cl_buffer_create_type buffer_create_type, const void* buffer_create_info,
    cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateSubBuffer, &clCreateSubBuffer>(
        __builtin_return_address(0), ObjectKind::MemObject, errcode_ret,
        [&] { return SubBufferArgs{buffer, flags, buffer_create_type}; },
        [&](auto real, cl_int* status) {
            return real(buffer, flags, buffer_create_type, buffer_create_info, status);
        });
}

// Format and description arrive through pointers and are copied for the log, while the runtime
// receives the caller's own pointers, null ones included, and judges them itself.
VEKT_CL_RECORDER_API cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags flags,
    const cl_image_format* image_format, const cl_image_desc* image_desc, void* host_ptr,
    cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateImage, &clCreateImage>(
        __builtin_return_address(0), ObjectKind::MemObject, errcode_ret,
        [&] {
            return ImageArgs{context, flags, detail::copyFormat(image_format),
                copyDescription(image_desc), host_ptr};
        },
        [&](auto real, cl_int* status) {
            return real(context, flags, image_format, image_desc, host_ptr, status);
        });
}

// The older 2D call passes its dimensions as plain values, so only the format needs copying from
// behind a pointer. It has its own argument type, so the log shows which of the image calls the
// caller used.
VEKT_CL_RECORDER_API cl_mem CL_API_CALL clCreateImage2D(cl_context context, cl_mem_flags flags,
    const cl_image_format* image_format, size_t image_width, size_t image_height,
    size_t image_row_pitch, void* host_ptr, cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateImage2D, &clCreateImage2D>(
        __builtin_return_address(0), ObjectKind::MemObject, errcode_ret,
        [&] {
            return Image2DArgs{context, flags, detail::copyFormat(image_format), image_width,
                image_height, image_row_pitch, host_ptr};
        },
        [&](auto real, cl_int* status) {
            return real(context, flags, image_format, image_width, image_height,
                image_row_pitch, host_ptr, status);
        });
}

// Differs from the 2D call by the depth and the slice pitch, the distance in bytes between two
// slices. Both sit among neighbours of the same type size_t, so a swapped pair would compile; keep
// the order equal in the logged and the forwarded arguments.
VEKT_CL_RECORDER_API cl_mem CL_API_CALL clCreateImage3D(cl_context context, cl_mem_flags flags,
    const cl_image_format* image_format, size_t image_width, size_t image_height,
    size_t image_depth, size_t image_row_pitch, size_t image_slice_pitch, void* host_ptr,
    cl_int* errcode_ret)
{
    return detail::interceptCreate<ClFunction::CreateImage3D, &clCreateImage3D>(
        __builtin_return_address(0), ObjectKind::MemObject, errcode_ret,
        [&] {
            return Image3DArgs{context, flags, detail::copyFormat(image_format), image_width,
                image_height, image_depth, image_row_pitch, image_slice_pitch, host_ptr};
        },
        [&](auto real, cl_int* status) {
            return real(context, flags, image_format, image_width, image_height, image_depth,
                image_row_pitch, image_slice_pitch, host_ptr, status);
        });
}

// Buffers, sub-buffers and images share this one retain and release pair, which is why every
// create call above reports the single kind MemObject. The kind given here must match, or the
// ledger treats the handle as unknown.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clRetainMemObject(cl_mem memobj)
{
    return detail::interceptStatus<ClFunction::RetainMemObject, &clRetainMemObject>(
        __builtin_return_address(0), [&] { return HandleArgs{memobj}; },
        [&](auto real) { return real(memobj); },
        detail::ReferenceChange{
            ObjectKind::MemObject, memobj, detail::ReferenceDirection::Retain});
}

// The logged arguments are built after the real call, when the last release may already have freed
// the object. They may therefore hold the handle's value but must not query the object.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj)
{
    return detail::interceptStatus<ClFunction::ReleaseMemObject, &clReleaseMemObject>(
        __builtin_return_address(0), [&] { return HandleArgs{memobj}; },
        [&](auto real) { return real(memobj); },
        detail::ReferenceChange{
            ObjectKind::MemObject, memobj, detail::ReferenceDirection::Release});
}

// A query changes no references, so no change is passed. The log notes whether each output pointer
// was given, not what was written there: a pure size query shows false for param_value and true
// for param_value_size_ret.
VEKT_CL_RECORDER_API cl_int CL_API_CALL clGetImageInfo(cl_mem image, cl_image_info param_name,
    size_t param_value_size, void* param_value, size_t* param_value_size_ret)
{
    return detail::interceptStatus<ClFunction::GetImageInfo, &clGetImageInfo>(
        __builtin_return_address(0),
        [&] {
            return InfoQueryArgs{image, param_name, param_value_size, param_value != nullptr,
                param_value_size_ret != nullptr};
        },
        [&](auto real) {
            return real(image, param_name, param_value_size, param_value, param_value_size_ret);
        });
}

}  // extern "C"
