/*
 * Gives the tests a small OpenCL host: a device, a context and a queue made once, and helpers that
 * build programs and create or read buffers on them. What the helpers create is returned in owning
 * handles. A failing call there becomes a std::runtime_error, so a test that gets a handle back
 * can use it without looking at a status.
 */
#include "tests/support/cl_recorder/tests/opencl_test_context.h"

#include <stdexcept>
#include <string>

namespace vekt::testing {

namespace {

void check(cl_int status, const char* what)
{
    if (status != CL_SUCCESS) {
        throw std::runtime_error(std::string{what} + " failed: " + std::to_string(status));
    }
}

// Looks at the first platform only and takes a device of any type, so a CPU will do. Finding no
// platform or no device is an error status and therefore throws.
cl_device_id firstDevice()
{
    cl_platform_id platform = nullptr;
    check(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs");
    cl_device_id device = nullptr;
    check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), "clGetDeviceIDs");
    return device;
}

// Asks for the log's length first and then for its text, since the length is not known beforehand.
std::string buildLog(cl_program program, cl_device_id device)
{
    std::size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    return log;
}

}  // namespace

OpenClTestContext::OpenClTestContext() : device_{firstDevice()}
{
    cl_int status = CL_SUCCESS;
    context_.reset(clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &status));
    check(status, "clCreateContext");
    // The queue needs the finished context. Members are destroyed in reverse order, so the queue
    // is also released before the context.
    queue_.reset(clCreateCommandQueue(context_.get(), device_, 0, &status));
    check(status, "clCreateCommandQueue");
}

OpenClTestContext::~OpenClTestContext()
{
    clFinish(queue());
}

ProgramHandle OpenClTestContext::buildProgram(const char* source) const
{
    cl_int status = CL_SUCCESS;
    ProgramHandle program{clCreateProgramWithSource(context(), 1, &source, nullptr, &status)};
    check(status, "clCreateProgramWithSource");
    // As the host does: PoCL fails a sound build now and then while other processes put the
    // same program in its kernel cache (host/program_cache.cpp).
    cl_int built = clBuildProgram(program.get(), 1, &device_, "", nullptr, nullptr);
    // Only a build failure is tried again, and only once. Other errors go straight to the
    // exception below.
    if (built == CL_BUILD_PROGRAM_FAILURE) {
        built = clBuildProgram(program.get(), 1, &device_, "", nullptr, nullptr);
    }
    if (built != CL_SUCCESS) {
        throw std::runtime_error("clBuildProgram failed:\n" + buildLog(program.get(), device_));
    }
    return program;
}

// The values are copied while the buffer is created, so callers may pass a temporary vector. An
// empty vector throws, because OpenCL refuses buffers of size zero.
MemHandle OpenClTestContext::bufferHolding(const std::vector<float>& values) const
{
    cl_int status = CL_SUCCESS;
    // The runtime only reads from host pointers given with CL_MEM_COPY_HOST_PTR.
    auto* data = const_cast<float*>(values.data());
    MemHandle buffer{clCreateBuffer(context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
        values.size() * sizeof(float), data, &status)};
    check(status, "clCreateBuffer");
    return buffer;
}

// The contents are undefined until something writes to the buffer.
MemHandle OpenClTestContext::emptyBuffer(std::size_t floatCount) const
{
    cl_int status = CL_SUCCESS;
    MemHandle buffer{clCreateBuffer(
        context(), CL_MEM_READ_WRITE, floatCount * sizeof(float), nullptr, &status)};
    check(status, "clCreateBuffer");
    return buffer;
}

std::vector<float> OpenClTestContext::read(cl_mem buffer, std::size_t floatCount) const
{
    std::vector<float> values(floatCount);
    // The blocking read on an in-order queue also waits for the kernels enqueued before it.
    check(clEnqueueReadBuffer(queue(), buffer, CL_TRUE, 0, floatCount * sizeof(float),
              values.data(), 0, nullptr, nullptr),
        "clEnqueueReadBuffer");
    return values;
}

}  // namespace vekt::testing
