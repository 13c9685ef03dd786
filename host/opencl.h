// RAII for OpenCL objects and the device context the host renders on.
#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vekt::host {

class OpenCLError : public std::runtime_error {
public:
    OpenCLError(const std::string& what, cl_int code);
    cl_int code() const { return code_; }

private:
    cl_int code_;
};

void check(cl_int status, const char* what);

template <typename Handle, cl_int (*Retain)(Handle), cl_int (*Release)(Handle)>
class ClObject {
public:
    ClObject() = default;
    // Takes over one reference.
    explicit ClObject(Handle handle) : handle_(handle) {}
    ClObject(const ClObject& other) : handle_(other.handle_)
    {
        if (handle_ != nullptr) Retain(handle_);
    }
    ClObject(ClObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ClObject& operator=(ClObject other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~ClObject()
    {
        if (handle_ != nullptr) Release(handle_);
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    Handle handle_ = nullptr;
};

using ClContext = ClObject<cl_context, clRetainContext, clReleaseContext>;
using ClQueue = ClObject<cl_command_queue, clRetainCommandQueue, clReleaseCommandQueue>;
using ClProgram = ClObject<cl_program, clRetainProgram, clReleaseProgram>;
using ClMemory = ClObject<cl_mem, clRetainMemObject, clReleaseMemObject>;
using ClKernel = ClObject<cl_kernel, clRetainKernel, clReleaseKernel>;

// The largest 2D image a device holds, as it says itself; a side is 0 when it does not say.
struct ImageLimits {
    std::size_t width = 0;
    std::size_t height = 0;
};

struct DeviceInfo {
    cl_platform_id platform;
    cl_device_id device;
    std::string name;
    std::string platformName;
    ImageLimits largestImage;
};

// Nullopt when an image of that size fits the device; otherwise how it does not, naming the
// device and its limits: "wider than the largest image the OpenCL device D holds (4096 x 4096)".
std::optional<std::string> beyondLargestImage(const DeviceInfo& device, long long width,
                                              long long height);

// Every OpenCL device of every platform, in platform order.
std::vector<DeviceInfo> listDevices();

// How a host hands a plug-in its images when it renders with OpenCL: the form the plug-in
// renders fastest in (buffers, as measured in bench/README.md, wherever every clip has one
// depth), or the one asked for, when the plug-in declares it.
enum class OpenCLForm { Preferred, Images, Buffers };

// A context on one device with one in-order command queue: what a render is handed.
class ComputeContext {
public:
    // The first device whose name contains `deviceName` (any device when empty).
    static std::unique_ptr<ComputeContext> create(const std::string& deviceName = {});
    // The same context and device with an in-order queue of its own.
    std::unique_ptr<ComputeContext> withOwnQueue() const;

    cl_context context() const { return context_.get(); }
    cl_command_queue queue() const { return queue_.get(); }
    cl_device_id device() const { return device_.device; }
    const std::string& deviceName() const { return device_.name; }
    const std::string& platformName() const { return device_.platformName; }
    const DeviceInfo& info() const { return device_; }

private:
    ComputeContext(DeviceInfo device, ClContext context, ClQueue queue);

    DeviceInfo device_;
    ClContext context_;
    ClQueue queue_;
};

}  // namespace vekt::host
