/*
 * Opens one OpenCL device for the process and lends renders what they need on it: programs, kernel
 * sets, images or buffers, and host staging memory. A request for a kernel set, image or staging
 * buffer looks in a pool under poolMutex_ first and creates a new one when none fits; the lease
 * types put it back from their destructors. Programs take another path: they are cached by source
 * text under buildMutex_ and stay until the device is destroyed. Leases point back at the device,
 * so it has to outlive them, and closeShared must not run while one is held.
 */
#include "framework/own_device.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace vekt {
namespace {

// Device images kept for reuse beyond those a render holds; enough for the clips of a few
// instances rendering frames of one size.
constexpr std::size_t kFreeImagesKept = 16;
// Staging buffers kept likewise; a render needs one at a time.
constexpr std::size_t kFreeStagingKept = 4;
// The build log lines a failure message quotes.
constexpr int kBuildLogLines = 8;

// The size OpenCL reports counts the terminating null, so a name of 5 characters is read into 6
// bytes and then cut back to 5. A failed size query gives an empty name, which only an empty
// `wanted` matches.
std::string deviceName(cl_device_id device)
{
    std::size_t size = 0;
    if (clGetDeviceInfo(device, CL_DEVICE_NAME, 0, nullptr, &size) != CL_SUCCESS) return {};
    std::string name(size, '\0');
    clGetDeviceInfo(device, CL_DEVICE_NAME, size, name.data(), nullptr);
    name.resize(name.find('\0'));
    return name;
}

bool supportsImages(cl_device_id device)
{
    // Starting from CL_FALSE makes a failed query count as no image support, so candidateDevices
    // drops such a device.
    cl_bool images = CL_FALSE;
    clGetDeviceInfo(device, CL_DEVICE_IMAGE_SUPPORT, sizeof images, &images, nullptr);
    return images == CL_TRUE;
}

// Returns 0 when the query fails; windowProblem takes 0 as an unknown limit and lets the side
// pass.
std::size_t imageSide(cl_device_id device, cl_device_info side)
{
    std::size_t value = 0;
    if (clGetDeviceInfo(device, side, sizeof value, &value, nullptr) != CL_SUCCESS) return 0;
    return value;
}

bool isGpu(cl_device_id device)
{
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
    // The type is a bit field: a GPU may carry CL_DEVICE_TYPE_DEFAULT as well, so the GPU bit is
    // tested rather than the whole value.
    return (type & CL_DEVICE_TYPE_GPU) != 0;
}

std::string firstLines(const std::string& text, int count)
{
    std::istringstream in(text);
    std::string result;
    std::string line;
    for (int i = 0; i < count && std::getline(in, line); ++i) {
        // The newline goes before each line but the first, so none trails: with a count of 2,
        // "a\nb\nc" gives "a\nb". Blank lines at the start add nothing to the result but still use
        // up the count.
        result += (result.empty() ? "" : "\n") + line;
    }
    return result;
}

// Asks for the length, then the text, and strips nulls and newlines from the end. A log holding
// nothing else comes back empty, which makes program() quote the OpenCL error instead.
std::string buildLog(cl_program program, cl_device_id device)
{
    std::size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    if (size > 0) {
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Builds as the host's program suite does: no options, and a second try for the build that
// a compiler cache shared with other processes can fail now and then.
cl_int build(cl_program program, cl_device_id device)
{
    const cl_int status = clBuildProgram(program, 1, &device, "", nullptr, nullptr);
    // Only a build failure earns the second try; other errors return at once, and the second
    // result stands whatever it is.
    if (status != CL_BUILD_PROGRAM_FAILURE) return status;
    return clBuildProgram(program, 1, &device, "", nullptr, nullptr);
}

std::string errorText(const char* call, cl_int status)
{
    return std::string(call) + " failed with OpenCL error " + std::to_string(status);
}

std::unique_ptr<OwnDevice> open(std::string& problem)
{
    const char* wanted = std::getenv("VEKT_OPENCL_DEVICE");
    // An unset variable and an empty one both become "", which asks for no particular device.
    const std::vector<DeviceChoice> devices = candidateDevices(wanted != nullptr ? wanted : "");
    if (devices.empty()) {
        problem = wanted != nullptr && *wanted != '\0'
                      ? "no OpenCL device found whose name contains \"" + std::string(wanted) +
                            "\" (VEKT_OPENCL_DEVICE)"
                      : "no OpenCL device found";
        return nullptr;
    }
    // Only the first candidate is tried. If its context or queue cannot be created, the call ends
    // with null and `problem` names the device.
    const DeviceChoice& chosen = devices.front();
    // The property list is pairs of key and value ended by a 0.
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(chosen.platform), 0};
    cl_int status = CL_SUCCESS;
    OwnedContext context(clCreateContext(properties, 1, &chosen.device, nullptr, nullptr, &status));
    if (status != CL_SUCCESS) {
        problem = errorText("clCreateContext", status) + " on " + chosen.name;
        return nullptr;
    }
    // Properties of 0 leave out-of-order execution off, so commands run in the order they are
    // enqueued. The kernels are enqueued without event lists and rely on this to run after the
    // uploads they read.
    OwnedQueue queue(clCreateCommandQueue(context.get(), chosen.device, 0, &status));
    if (status != CL_SUCCESS) {
        problem = errorText("clCreateCommandQueue", status) + " on " + chosen.name;
        return nullptr;
    }
    return std::make_unique<OwnDevice>(chosen.device, chosen.name, std::move(context),
                                       std::move(queue));
}

}  // namespace

// Each list is fetched in two calls, one for the count and one for the entries. A failing platform
// query gives an empty list, which open() reports as no device found.
std::vector<DeviceChoice> candidateDevices(const std::string& wanted)
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS) return {};
    std::vector<cl_platform_id> platforms(platformCount);
    if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) return {};

    std::vector<DeviceChoice> devices;
    for (cl_platform_id platform : platforms) {
        cl_uint count = 0;
        // A platform without devices answers with an error, so it is passed over and the search
        // goes on with the next one.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS) {
            continue;
        }
        std::vector<cl_device_id> ids(count);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, ids.data(), nullptr);
        for (cl_device_id id : ids) {
            std::string name = deviceName(id);
            if (!supportsImages(id)) continue;
            // The match is a case-sensitive substring search.
            if (!wanted.empty() && name.find(wanted) == std::string::npos) continue;
            devices.push_back({platform, id, std::move(name)});
        }
    }
    // Without a name asked for, the first GPU comes first; otherwise the order is the
    // platforms', as `vekt-render --device` sees it.
    if (wanted.empty()) {
        // The partition is stable, so GPUs keep their order among themselves, as do the other
        // devices behind them.
        std::stable_partition(devices.begin(), devices.end(),
                              [](const DeviceChoice& d) { return isGpu(d.device); });
    }
    return devices;
}

// Orders shapes field by field for the pool's multimap. Two shapes count as the same key only when
// all five values agree, so a pooled image is reused for an exact match and never for a larger or
// similar one.
bool ImageShape::operator<(const ImageShape& other) const
{
    return std::tie(format.image_channel_order, format.image_channel_data_type, width, height,
                    bytes) < std::tie(other.format.image_channel_order,
                                      other.format.image_channel_data_type, other.width,
                                      other.height, other.bytes);
}

KernelLease::KernelLease(OwnDevice& device, cl_program program, KernelSet kernels)
    : device_(device), program_(program), kernels_(std::move(kernels))
{
    // Sets are filled from index 0 without gaps, so the first null ends the count: three kernel
    // names give count_ 3. handles_ repeats the raw handles side by side because kernels() hands
    // them out as one span.
    while (count_ < kernels_.size() && kernels_[count_] != nullptr) {
        handles_[count_] = kernels_[count_].get();
        ++count_;
    }
}

KernelLease::~KernelLease()
{
    device_.giveBack(program_, std::move(kernels_));
}

StagingLease::~StagingLease()
{
    // An empty vector means nothing is borrowed, so it is kept out of the pool.
    if (!buffer_.empty()) device_.giveBack(std::move(buffer_));
}

std::span<std::byte> StagingLease::bytes(std::size_t size)
{
    // A lease holds one buffer at a time. Asking for the same size again returns the same memory;
    // another size gives the old buffer back first, so a span from an earlier call must no longer
    // be used.
    if (buffer_.size() != size) {
        if (!buffer_.empty()) device_.giveBack(std::move(buffer_));
        buffer_ = device_.staging(size);
    }
    return buffer_;
}

ImageLease::ImageLease(OwnDevice* device, ImageShape shape, OwnedMemory image)
    : device_(device), shape_(shape), image_(std::move(image))
{
}

ImageLease& ImageLease::operator=(ImageLease&& other) noexcept
{
    if (this != &other) {
        // The image held so far goes back to the pool before the other lease's image is taken
        // over; otherwise the assignment would release it instead of keeping it for reuse.
        giveBack();
        device_ = other.device_;
        shape_ = other.shape_;
        image_ = std::move(other.image_);
    }
    return *this;
}

ImageLease::~ImageLease()
{
    giveBack();
}

void ImageLease::giveBack()
{
    // An empty lease, such as the one image() returns on failure, has no device and nothing to
    // return.
    if (device_ != nullptr && image_ != nullptr) device_->giveBack(shape_, std::move(image_));
}

namespace {

// Guards the opening and closing of sharedDevice, not the use of the pointer that shared()
// returns.
std::mutex sharedMutex;
std::unique_ptr<OwnDevice> sharedDevice;

}  // namespace

OwnDevice* OwnDevice::shared(std::string& problem)
{
    // The lock is held while the device opens, so two first renders at once cannot open two: the
    // second waits and gets the first one's device.
    std::lock_guard lock(sharedMutex);
    if (sharedDevice == nullptr) sharedDevice = open(problem);
    return sharedDevice.get();
}

void OwnDevice::closeShared()
{
    std::lock_guard lock(sharedMutex);
    // Members are destroyed in reverse order of declaration, so the pools and programs go before
    // the queue and the context they were made on. Keep that order in the class.
    sharedDevice.reset();
}

OwnDevice::OwnDevice(cl_device_id device, std::string name, OwnedContext context, OwnedQueue queue)
    : device_(device), name_(std::move(name)),
      largestWidth_(imageSide(device, CL_DEVICE_IMAGE2D_MAX_WIDTH)),
      largestHeight_(imageSide(device, CL_DEVICE_IMAGE2D_MAX_HEIGHT)), context_(std::move(context)),
      queue_(std::move(queue))
{
}

std::optional<std::string> OwnDevice::windowProblem(int width, int height) const
{
    // A limit of 0 is unknown and rules nothing out. A window of 20000 x 1080 on a device that
    // holds 16384 x 16384 is "wider" but not "taller".
    const auto beyond = [](int side, std::size_t limit) {
        return limit != 0 && side > 0 && static_cast<std::size_t>(side) > limit;
    };
    const bool wider = beyond(width, largestWidth_);
    const bool taller = beyond(height, largestHeight_);
    if (!wider && !taller) return std::nullopt;
    const char* how = wider && taller ? "wider and taller" : wider ? "wider" : "taller";
    return "the render window is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, " + how + " than the largest image the OpenCL device " + name_ + " holds (" +
           std::to_string(largestWidth_) + " x " + std::to_string(largestHeight_) + ")";
}

cl_program OwnDevice::program(const std::string& source, std::string& problem)
{
    // Held through the build, so a second render wanting the same source waits and then finds it
    // in the map instead of building it again. Builds of different sources wait for each other
    // too.
    std::lock_guard lock(buildMutex_);
    if (const auto found = programs_.find(source); found != programs_.end()) {
        return found->second.get();
    }
    const char* text = source.c_str();
    cl_int status = CL_SUCCESS;
    OwnedProgram program(clCreateProgramWithSource(context(), 1, &text, nullptr, &status));
    if (status != CL_SUCCESS) {
        problem = errorText("clCreateProgramWithSource", status);
        return nullptr;
    }
    status = build(program.get(), device_);
    if (status != CL_SUCCESS) {
        const std::string log = firstLines(buildLog(program.get(), device_), kBuildLogLines);
        problem = "the OpenCL program did not build on " + name_ +
                  (log.empty() ? " (" + errorText("clBuildProgram", status) + ")"
                               : "; the build log says:\n" + log);
        // A failed build is not stored, so the next call with this source builds again.
        return nullptr;
    }
    // The map keeps ownership and its entries are not removed while the device lives, so the raw
    // handle stays valid that long.
    return programs_.emplace(source, std::move(program)).first->second.get();
}

std::unique_ptr<KernelLease>
OwnDevice::kernels(cl_program program, std::span<const char* const> names, std::string& problem)
{
    {
        std::lock_guard lock(poolMutex_);
        // Free sets are keyed by program alone and `names` is not looked at when one is free, so
        // callers must pass the same names for the same program each time.
        auto& free = freeKernels_[program];
        if (!free.empty()) {
            KernelSet kernels = std::move(free.back());
            free.pop_back();
            return std::make_unique<KernelLease>(*this, program, std::move(kernels));
        }
    }
    KernelSet kernels;
    // There must be no more names than kMaxKernels, the size of the array; the loop does not check
    // it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        cl_int status = CL_SUCCESS;
        kernels[i].reset(clCreateKernel(program, names[i], &status));
        if (status != CL_SUCCESS) {
            problem = errorText("clCreateKernel", status) + " for kernel " + names[i];
            return nullptr;
        }
    }
    return std::make_unique<KernelLease>(*this, program, std::move(kernels));
}

ImageLease OwnDevice::image(const ImageShape& shape, std::string& problem, cl_int& status)
{
    // Set first, so that a pool hit reports success without any OpenCL call. A pooled image still
    // holds what its last user left in it.
    status = CL_SUCCESS;
    {
        std::lock_guard lock(poolMutex_);
        if (const auto found = freeImages_.find(shape); found != freeImages_.end()) {
            OwnedMemory image = std::move(found->second);
            freeImages_.erase(found);
            return ImageLease(this, shape, std::move(image));
        }
    }
    // A non-zero `bytes` asks for a buffer, and format, width and height then play no part in the
    // creation.
    if (shape.bytes != 0) {
        OwnedMemory buffer(
            clCreateBuffer(context(), CL_MEM_READ_WRITE, shape.bytes, nullptr, &status));
        if (status != CL_SUCCESS) {
            problem = errorText("clCreateBuffer", status) + " for a buffer of " +
                      std::to_string(shape.bytes) + " bytes";
            return {};
        }
        return ImageLease(this, shape, std::move(buffer));
    }
    OwnedMemory image(clCreateImage2D(context(), CL_MEM_READ_WRITE, &shape.format,
                                      static_cast<std::size_t>(shape.width),
                                      static_cast<std::size_t>(shape.height), 0, nullptr, &status));
    if (status != CL_SUCCESS) {
        problem = errorText("clCreateImage2D", status) + " for a " + std::to_string(shape.width) +
                  "x" + std::to_string(shape.height) + " image";
        return {};
    }
    return ImageLease(this, shape, std::move(image));
}

std::vector<std::byte> OwnDevice::staging(std::size_t size)
{
    {
        std::lock_guard lock(poolMutex_);
        if (const auto found = freeStaging_.find(size); found != freeStaging_.end()) {
            std::vector<std::byte> buffer = std::move(found->second);
            freeStaging_.erase(found);
            return buffer;
        }
    }
    // A new buffer is zero-filled, while one from the pool keeps its old bytes, so callers cannot
    // count on zeros.
    return std::vector<std::byte>(size);
}

void OwnDevice::giveBack(std::vector<std::byte> staging)
{
    std::lock_guard lock(poolMutex_);
    // The multimap is sorted by size, so the entry dropped to make room is the smallest, not the
    // oldest.
    if (freeStaging_.size() >= kFreeStagingKept) freeStaging_.erase(freeStaging_.begin());
    const std::size_t size = staging.size();
    freeStaging_.emplace(size, std::move(staging));
}

void OwnDevice::giveBack(cl_program program, KernelSet kernels)
{
    std::lock_guard lock(poolMutex_);
    // This pool has no limit of its own, but a new set is created only when none is free. A kernel
    // keeps the arguments last set on it, so the next borrower has to bind them all again.
    freeKernels_[program].push_back(std::move(kernels));
}

void OwnDevice::giveBack(const ImageShape& shape, OwnedMemory image)
{
    std::lock_guard lock(poolMutex_);
    // The entry dropped is the first in ImageShape order, whatever its age: with 16 images free, a
    // 17th pushes one out.
    if (freeImages_.size() >= kFreeImagesKept) freeImages_.erase(freeImages_.begin());
    freeImages_.emplace(shape, std::move(image));
}

}  // namespace vekt
