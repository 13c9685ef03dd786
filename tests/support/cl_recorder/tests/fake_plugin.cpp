// A stand-in for an effect plug-in, built as a module whose name ends in ".ofx".
#include "tests/support/cl_recorder/tests/fake_plugin.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace {

// Instantiated in this module, so releases at the end of a scope are logged as the plugin's calls.
template <auto Release>
struct ReleaseWith {
    template <class Handle>
    void operator()(Handle handle) const
    {
        Release(handle);
    }
};

using Kernel = std::unique_ptr<std::remove_pointer_t<cl_kernel>, ReleaseWith<&clReleaseKernel>>;
using Image = std::unique_ptr<std::remove_pointer_t<cl_mem>, ReleaseWith<&clReleaseMemObject>>;
using Event = std::unique_ptr<std::remove_pointer_t<cl_event>, ReleaseWith<&clReleaseEvent>>;

// Points at the caller's variable. clSetKernelArg copies the data before it returns, so the
// pointer need not last any longer.
struct KernelArgument {
    std::size_t size;
    const void* value;
};

// Sets the arguments in order from index 0, stopping at the first failure.
cl_int setArguments(cl_kernel kernel, std::initializer_list<KernelArgument> arguments)
{
    cl_uint index = 0;
    for (const KernelArgument& argument : arguments) {
        const cl_int status = clSetKernelArg(kernel, index++, argument.size, argument.value);
        if (status != CL_SUCCESS) {
            return status;
        }
    }
    return CL_SUCCESS;
}

// Four channels of one byte each, which the kernel sees as values from 0 to 1.
constexpr cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};

}  // namespace

extern "C" {

// C linkage and default visibility let a host look the function up by its plain name. It returns
// once the launch is queued, so the output is ready only after the host has finished the queue.
[[gnu::visibility("default")]] cl_int fake_plugin_scale_buffer(cl_command_queue queue,
    cl_program program, cl_mem input, cl_mem output, std::size_t count, std::size_t groupSize,
    float gain, float bias)
{
    cl_int status = CL_SUCCESS;
    // Owned from the start, so every early return releases it; a failed creation gives null, and
    // nothing is released.
    const Kernel kernel{clCreateKernel(program, "scale", &status)};
    if (status != CL_SUCCESS) {
        return status;
    }
    // A buffer argument is the address of its cl_mem handle, not the handle itself. The order of
    // the list must match the kernel's parameters.
    status = setArguments(kernel.get(),
        {{sizeof input, &input}, {sizeof output, &output}, {sizeof gain, &gain},
            {sizeof bias, &bias}, {groupSize * sizeof(float), nullptr}});
    if (status != CL_SUCCESS) {
        return status;
    }
    // OpenCL keeps a released kernel until its queued launches are done, so the handle may let go
    // on return.
    return clEnqueueNDRangeKernel(
        queue, kernel.get(), 1, nullptr, &count, &groupSize, 0, nullptr, nullptr);
}

[[gnu::visibility("default")]] cl_int fake_plugin_invert_image(cl_command_queue queue,
    cl_program program, const unsigned char* source, unsigned char* target, std::size_t width,
    std::size_t height, std::size_t offsetX, std::size_t offsetY)
{
    cl_context context = nullptr;
    // The caller passes no context, so it is taken from the queue. The query adds no reference, so
    // there is nothing to release.
    cl_int status =
        clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
    if (status != CL_SUCCESS) {
        return status;
    }
    // The runtime only reads from host pointers given with CL_MEM_COPY_HOST_PTR.
    auto* sourcePixels = const_cast<unsigned char*>(source);
    const Image sourceImage{clCreateImage2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
        &rgba8, width, height, 0, sourcePixels, &status)};
    if (status != CL_SUCCESS) {
        return status;
    }
    // Starts with the target's own pixels: the kernel skips the offset columns and rows, but the
    // whole image is read back, and those pixels have to come back unchanged.
    const Image targetImage{clCreateImage2D(context, CL_MEM_WRITE_ONLY | CL_MEM_COPY_HOST_PTR,
        &rgba8, width, height, 0, target, &status)};
    if (status != CL_SUCCESS) {
        return status;
    }
    std::size_t pixelSize = 0;
    status = clGetImageInfo(
        targetImage.get(), CL_IMAGE_ELEMENT_SIZE, sizeof pixelSize, &pixelSize, nullptr);
    if (status != CL_SUCCESS) {
        return status;
    }
    const Kernel kernel{clCreateKernel(program, "invert", &status)};
    if (status != CL_SUCCESS) {
        return status;
    }
    // clSetKernelArg needs the address of a handle, and get returns only a value, so named copies
    // are made.
    cl_mem sourceHandle = sourceImage.get();
    cl_mem targetHandle = targetImage.get();
    status = setArguments(
        kernel.get(), {{sizeof sourceHandle, &sourceHandle}, {sizeof targetHandle, &targetHandle}});
    if (status != CL_SUCCESS) {
        return status;
    }
    // A user event holds the launch back until it is marked complete.
    const Event ready{clCreateUserEvent(context, &status)};
    if (status != CL_SUCCESS) {
        return status;
    }
    cl_event readyHandle = ready.get();
    const std::array<std::size_t, 2> offset{offsetX, offsetY};
    // These are unsigned, so an offset beyond the width or height would wrap round to a huge size.
    const std::array<std::size_t, 2> region{width - offsetX, height - offsetY};
    cl_event doneHandle = nullptr;
    status = clEnqueueNDRangeKernel(queue, kernel.get(), 2, offset.data(), region.data(),
        nullptr, 1, &readyHandle, &doneHandle);
    if (status != CL_SUCCESS) {
        return status;
    }
    // Taken over only once the launch has succeeded and filled in the handle; from here every
    // return releases it.
    const Event done{doneHandle};
    // Must come before clFinish, which would otherwise wait forever on a launch that cannot start.
    status = clSetUserEventStatus(ready.get(), CL_COMPLETE);
    if (status != CL_SUCCESS) {
        return status;
    }
    status = clFlush(queue);
    if (status != CL_SUCCESS) {
        return status;
    }
    // OpenCL wants three numbers even for a flat image, with a z origin of 0 and a depth of 1.
    const std::array<std::size_t, 3> origin{0, 0, 0};
    const std::array<std::size_t, 3> whole{width, height, 1};
    // Waits on the launch's event, so the order holds even on an out-of-order queue. The read does
    // not block, so target must stay valid until clFinish returns. The row pitch is in bytes: 8
    // pixels of 4 bytes give 32.
    status = clEnqueueReadImage(queue, targetImage.get(), CL_FALSE, origin.data(), whole.data(),
        width * pixelSize, 0, target, 1, &doneHandle, nullptr);
    if (status != CL_SUCCESS) {
        return status;
    }
    return clFinish(queue);
}

// This and the functions below pass single calls straight through, so a test can have them logged
// as the plugin's. The caller owns the returned kernel.
[[gnu::visibility("default")]] cl_kernel fake_plugin_create_kernel(cl_program program,
    const char* name, cl_int* status)
{
    return clCreateKernel(program, name, status);
}

[[gnu::visibility("default")]] cl_int fake_plugin_release_kernel(cl_kernel kernel)
{
    return clReleaseKernel(kernel);
}

// Adds a reference that no handle here owns, so the caller has to balance it with a release.
[[gnu::visibility("default")]] cl_int fake_plugin_retain_mem_object(cl_mem memObject)
{
    return clRetainMemObject(memObject);
}

[[gnu::visibility("default")]] cl_int fake_plugin_release_mem_object(cl_mem memObject)
{
    return clReleaseMemObject(memObject);
}

[[gnu::visibility("default")]] cl_int fake_plugin_release_program(cl_program program)
{
    return clReleaseProgram(program);
}

}  // extern "C"
