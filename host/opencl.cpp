/*
 * Lists the OpenCL devices that support images and opens a context and command queue on one of
 * them. ComputeContext::create walks the list from listDevices and takes the first device whose
 * name matches; withOwnQueue then adds further queues on the same context. Failed creation calls
 * become OpenCLError through check, while failed device queries yield empty or zero values
 * instead. The image limits gathered during listing are what beyondLargestImage later compares a
 * size with.
 */
#include "host/opencl.h"

#include <vector>

namespace vekt::host {

OpenCLError::OpenCLError(const std::string& what, cl_int code)
    : std::runtime_error(what + " failed with OpenCL error " + std::to_string(code)), code_(code)
{
}

void check(cl_int status, const char* what)
{
    if (status != CL_SUCCESS) throw OpenCLError(what, status);
}

namespace {

template <typename Info, typename Handle>
std::string infoString(Info get, Handle handle, cl_uint name)
{
    std::size_t size = 0;
    // The first call asks only for the length, which counts the terminating null; a failure or an
    // empty answer gives an empty string.
    if (get(handle, name, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
    std::string text(size, '\0');
    get(handle, name, size, text.data(), nullptr);
    // Drops the terminating null, so a name reported as 4 bytes, "GPU" and its null, ends up 3
    // long.
    text.resize(text.find('\0'));
    return text;
}

std::size_t imageSide(cl_device_id device, cl_device_info side)
{
    std::size_t value = 0;
    // A failed query gives 0, which beyondLargestImage takes as no known limit.
    if (clGetDeviceInfo(device, side, sizeof value, &value, nullptr) != CL_SUCCESS) return 0;
    return value;
}

}  // namespace

std::vector<DeviceInfo> listDevices()
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS) return {};
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);

    std::vector<DeviceInfo> devices;
    for (cl_platform_id platform : platforms) {
        cl_uint deviceCount = 0;
        // A platform without devices reports an error here, so it is skipped and the others are
        // still listed.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount) != CL_SUCCESS) {
            continue;
        }
        std::vector<cl_device_id> ids(deviceCount);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, ids.data(), nullptr);
        const std::string platformName = infoString(clGetPlatformInfo, platform, CL_PLATFORM_NAME);
        for (cl_device_id id : ids) {
            cl_bool images = CL_FALSE;
            clGetDeviceInfo(id, CL_DEVICE_IMAGE_SUPPORT, sizeof images, &images, nullptr);
            // Devices without image support never reach the list, so create cannot pick one.
            if (images != CL_TRUE) continue;
            devices.push_back({platform,
                               id,
                               infoString(clGetDeviceInfo, id, CL_DEVICE_NAME),
                               platformName,
                               {imageSide(id, CL_DEVICE_IMAGE2D_MAX_WIDTH),
                                imageSide(id, CL_DEVICE_IMAGE2D_MAX_HEIGHT)}});
        }
    }
    return devices;
}

ComputeContext::ComputeContext(DeviceInfo device, ClContext context, ClQueue queue)
    : device_(std::move(device)), context_(std::move(context)), queue_(std::move(queue))
{
}

std::unique_ptr<ComputeContext> ComputeContext::create(const std::string& deviceName)
{
    for (const DeviceInfo& device : listDevices()) {
        if (!deviceName.empty() && device.name.find(deviceName) == std::string::npos) continue;
        cl_int status = CL_SUCCESS;
        // The property list is name and value pairs closed by a 0.
        const cl_context_properties properties[] = {
            CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(device.platform), 0};
        ClContext context(
            clCreateContext(properties, 1, &device.device, nullptr, nullptr, &status));
        // The wrapper already owns the handle, so if making the queue throws below, the context is
        // released on the way out.
        check(status, "clCreateContext");
        ClQueue queue(clCreateCommandQueue(context.get(), device.device, 0, &status));
        check(status, "clCreateCommandQueue");
        return std::unique_ptr<ComputeContext>(
            new ComputeContext(device, std::move(context), std::move(queue)));
    }
    return nullptr;
}

std::optional<std::string> beyondLargestImage(const DeviceInfo& device, long long width,
                                              long long height)
{
    const ImageLimits& largest = device.largestImage;
    const auto beyond = [](long long side, std::size_t limit) {
        // The side > 0 test comes before the cast, which would turn a negative side into a huge
        // unsigned number.
        return limit != 0 && side > 0 && static_cast<unsigned long long>(side) > limit;
    };
    const bool wider = beyond(width, largest.width);
    const bool taller = beyond(height, largest.height);
    if (!wider && !taller) return std::nullopt;
    // With limits of 4096 x 4096, 5000 x 100 is "wider", 100 x 5000 "taller" and 5000 x 5000 both.
    const std::string how = wider && taller ? "wider and taller" : wider ? "wider" : "taller";
    return how + " than the largest image the OpenCL device " + device.name + " holds (" +
           std::to_string(largest.width) + " x " + std::to_string(largest.height) + ")";
}

std::unique_ptr<ComputeContext> ComputeContext::withOwnQueue() const
{
    cl_int status = CL_SUCCESS;
    ClQueue queue(clCreateCommandQueue(context(), device(), 0, &status));
    check(status, "clCreateCommandQueue");
    // Copying context_ retains it, so either ComputeContext may be destroyed first.
    return std::unique_ptr<ComputeContext>(new ComputeContext(device_, context_, std::move(queue)));
}

}  // namespace vekt::host
