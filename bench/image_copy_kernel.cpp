/*
 * Builds a one-kernel OpenCL program when constructed, and on each run() binds two images, queues
 * one work item per pixel and waits for the queue, passing each OpenCL status to host::check.
 */
#include "bench/image_copy_kernel.h"

#include <array>

namespace vekt::bench {

namespace {

// Integer pixel coordinates need an unnormalized sampler with nearest filtering, which returns
// each texel unblended.
constexpr const char* kSource = R"(
__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void copyImage(__read_only image2d_t source, __write_only image2d_t output)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    write_imagef(output, pixel, read_imagef(source, pixelSampler, pixel));
}
)";

}  // namespace

// Only a reference to the context is kept, so `compute` has to outlive this object.
ImageCopyKernel::ImageCopyKernel(const host::ComputeContext& compute) : compute_(compute)
{
    cl_int status = CL_SUCCESS;
    const char* text = kSource;
    program_ =
        host::ClProgram(clCreateProgramWithSource(compute.context(), 1, &text, nullptr, &status));
    host::check(status, "clCreateProgramWithSource");
    const cl_device_id device = compute.device();
    host::check(clBuildProgram(program_.get(), 1, &device, "", nullptr, nullptr), "clBuildProgram");
    kernel_ = host::ClKernel(clCreateKernel(program_.get(), "copyImage", &status));
    host::check(status, "clCreateKernel");
}

void ImageCopyKernel::run(cl_mem source, cl_mem output, int width, int height)
{
    host::check(clSetKernelArg(kernel_.get(), 0, sizeof source, &source), "clSetKernelArg");
    host::check(clSetKernelArg(kernel_.get(), 1, sizeof output, &output), "clSetKernelArg");
    const std::array<std::size_t, 2> global{static_cast<std::size_t>(width),
                                            static_cast<std::size_t>(height)};
    host::check(clEnqueueNDRangeKernel(compute_.queue(), kernel_.get(), 2, nullptr, global.data(),
                                       nullptr, 0, nullptr, nullptr),
                "clEnqueueNDRangeKernel");
    // Enqueueing may return before the copy is done; without this wait a caller's timing could
    // miss most of the work.
    host::check(clFinish(compute_.queue()), "clFinish");
}

}  // namespace vekt::bench
