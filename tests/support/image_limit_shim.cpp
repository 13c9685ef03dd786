// Lowers the largest 2D image the OpenCL devices say they hold, so that a test reaches a
// device's limits with images of a few hundred pixels: while VEKT_TEST_IMAGE2D_MAX_WIDTH or
// VEKT_TEST_IMAGE2D_MAX_HEIGHT is set, clGetDeviceInfo answers it for that side; every other
// query, and every query while neither is set, goes to the real runtime. Preloaded into a
// program, or linked into a test executable that exports it to the plug-ins it loads.
#include <CL/cl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using GetDeviceInfo = cl_int (*)(cl_device_id, cl_device_info, size_t, void*, size_t*);

const char* loweredSide(cl_device_info name)
{
    if (name == CL_DEVICE_IMAGE2D_MAX_WIDTH) return std::getenv("VEKT_TEST_IMAGE2D_MAX_WIDTH");
    if (name == CL_DEVICE_IMAGE2D_MAX_HEIGHT) return std::getenv("VEKT_TEST_IMAGE2D_MAX_HEIGHT");
    return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) cl_int clGetDeviceInfo(cl_device_id device,
                                                                         cl_device_info name,
                                                                         size_t size, void* value,
                                                                         size_t* sizeReturned)
{
    static const auto real = reinterpret_cast<GetDeviceInfo>(dlsym(RTLD_NEXT, "clGetDeviceInfo"));
    const char* lowered = loweredSide(name);
    if (lowered == nullptr || *lowered == '\0')
        return real(device, name, size, value, sizeReturned);
    // The device must be one the runtime knows; the answer is then the test's.
    std::size_t actual = 0;
    if (const cl_int status = real(device, name, sizeof actual, &actual, nullptr);
        status != CL_SUCCESS) {
        return status;
    }
    const std::size_t side = std::stoul(lowered);
    if (value != nullptr) {
        if (size < sizeof side) return CL_INVALID_VALUE;
        std::memcpy(value, &side, sizeof side);
    }
    if (sizeReturned != nullptr) *sizeReturned = sizeof side;
    return CL_SUCCESS;
}
