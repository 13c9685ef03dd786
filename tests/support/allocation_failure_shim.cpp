// Makes the OpenCL device run out of memory: while VEKT_TEST_FAIL_ALLOCATIONS is set to an
// OpenCL error code, clCreateImage, clCreateImage2D and clCreateBuffer fail with it for every
// allocation of at least VEKT_TEST_FAIL_ALLOCATIONS_FROM bytes (any size when unset) and make
// nothing; every other call, and every call while it is unset, goes to the real runtime.
// Preloaded into a program, ahead of the OpenCL library.
#include <CL/cl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// The error an allocation of `bytes` fails with, or CL_SUCCESS when it goes to the runtime.
cl_int failureFor(std::size_t bytes)
{
    const char* code = std::getenv("VEKT_TEST_FAIL_ALLOCATIONS");
    if (code == nullptr || *code == '\0') return CL_SUCCESS;
    const char* from = std::getenv("VEKT_TEST_FAIL_ALLOCATIONS_FROM");
    if (from != nullptr && *from != '\0' && bytes < std::stoull(from)) return CL_SUCCESS;
    return static_cast<cl_int>(std::stol(code));
}

std::size_t imageBytes(const cl_image_format* format, std::size_t width, std::size_t height)
{
    std::size_t channels = 4;
    if (format != nullptr &&
        (format->image_channel_order == CL_R || format->image_channel_order == CL_A)) {
        channels = 1;
    }
    std::size_t channelBytes = 4;
    if (format != nullptr) {
        switch (format->image_channel_data_type) {
        case CL_UNORM_INT8:
        case CL_SNORM_INT8:
        case CL_UNSIGNED_INT8:
        case CL_SIGNED_INT8:
            channelBytes = 1;
            break;
        case CL_UNORM_INT16:
        case CL_SNORM_INT16:
        case CL_UNSIGNED_INT16:
        case CL_SIGNED_INT16:
        case CL_HALF_FLOAT:
            channelBytes = 2;
            break;
        default:
            break;
        }
    }
    return channels * channelBytes * width * height;
}

cl_mem refused(cl_int failure, cl_int* status)
{
    if (status != nullptr) *status = failure;
    return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) cl_mem
clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* status)
{
    using Create = cl_mem (*)(cl_context, cl_mem_flags, size_t, void*, cl_int*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "clCreateBuffer"));
    if (const cl_int failure = failureFor(size); failure != CL_SUCCESS) {
        return refused(failure, status);
    }
    return real(context, flags, size, host, status);
}

__attribute__((visibility("default"))) cl_mem clCreateImage(cl_context context, cl_mem_flags flags,
                                                            const cl_image_format* format,
                                                            const cl_image_desc* description,
                                                            void* host, cl_int* status)
{
    using Create = cl_mem (*)(cl_context, cl_mem_flags, const cl_image_format*,
                              const cl_image_desc*, void*, cl_int*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "clCreateImage"));
    const std::size_t bytes = description == nullptr ? 0
                                                     : imageBytes(format, description->image_width,
                                                                  description->image_height);
    if (const cl_int failure = failureFor(bytes); failure != CL_SUCCESS) {
        return refused(failure, status);
    }
    return real(context, flags, format, description, host, status);
}

__attribute__((visibility("default"))) cl_mem
clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                size_t height, size_t rowPitch, void* host, cl_int* status)
{
    using Create = cl_mem (*)(cl_context, cl_mem_flags, const cl_image_format*, size_t, size_t,
                              size_t, void*, cl_int*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "clCreateImage2D"));
    if (const cl_int failure = failureFor(imageBytes(format, width, height));
        failure != CL_SUCCESS) {
        return refused(failure, status);
    }
    return real(context, flags, format, width, height, rowPitch, host, status);
}

}  // extern "C"
