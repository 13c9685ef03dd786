// The OpenCL device a GPU effect renders on when the host hands its images over in memory:
// opened once per process, with its context, one in-order queue, the programs built on it and
// pools of kernels and images that renders borrow and give back.
#pragma once

#include <CL/cl.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "framework/cl_handle.h"
#include "framework/effect_tables.h"

namespace vekt {

class OwnDevice;

// One effect's kernels, created from its program in the order of its kernel names.
using KernelSet = std::array<OwnedKernel, kMaxKernels>;

// Kernels borrowed for one render; given back when it ends, so that no two renders bind the
// arguments of one kernel at once.
class KernelLease {
public:
    KernelLease(OwnDevice& device, cl_program program, KernelSet kernels);
    KernelLease(const KernelLease&) = delete;
    KernelLease& operator=(const KernelLease&) = delete;
    ~KernelLease();

    std::span<const cl_kernel> kernels() const { return {handles_.data(), count_}; }

private:
    OwnDevice& device_;
    cl_program program_;
    KernelSet kernels_;
    std::array<cl_kernel, kMaxKernels> handles_{};
    std::size_t count_ = 0;
};

// An image's format and size; or, with `bytes` set, a buffer of that many bytes.
struct ImageShape {
    cl_image_format format;
    int width;
    int height;
    std::size_t bytes = 0;
    bool operator<(const ImageShape& other) const;
};

// A device image borrowed for one render and given back to the pool when it ends.
class ImageLease {
public:
    ImageLease() = default;
    ImageLease(OwnDevice* device, ImageShape shape, OwnedMemory image);
    ImageLease(ImageLease&& other) noexcept = default;
    ImageLease& operator=(ImageLease&& other) noexcept;
    ImageLease(const ImageLease&) = delete;
    ImageLease& operator=(const ImageLease&) = delete;
    ~ImageLease();

    cl_mem get() const { return image_.get(); }

private:
    void giveBack();

    OwnDevice* device_ = nullptr;
    ImageShape shape_{};
    OwnedMemory image_;
};

// Host memory for a window's rows on their way to or from the device, when a host's image
// does not lie as a device image does: borrowed for one render, given back when it ends.
class StagingLease {
public:
    explicit StagingLease(OwnDevice& device) : device_(device) {}
    StagingLease(const StagingLease&) = delete;
    StagingLease& operator=(const StagingLease&) = delete;
    ~StagingLease();

    // `size` bytes, from a buffer of that size given back earlier when there is one: what
    // they hold is whatever was last staged in them.
    std::span<std::byte> bytes(std::size_t size);

private:
    OwnDevice& device_;
    std::vector<std::byte> buffer_;
};

class OwnDevice {
public:
    // The process's device, opened on the first call that finds one; null, with `problem`
    // naming why, when none can be opened (a later call tries again).
    static OwnDevice* shared(std::string& problem);
    // Closes the process's device, with everything built and pooled on it; the plug-in is
    // being unloaded, so no render is in progress.
    static void closeShared();

    OwnDevice(cl_device_id device, std::string name, OwnedContext context, OwnedQueue queue);
    OwnDevice(const OwnDevice&) = delete;
    OwnDevice& operator=(const OwnDevice&) = delete;

    cl_context context() const { return context_.get(); }
    cl_command_queue queue() const { return queue_.get(); }
    const std::string& name() const { return name_; }
    // Nullopt when the device holds images of a window of that size; otherwise why not,
    // naming the size, the device and the largest image it holds.
    std::optional<std::string> windowProblem(int width, int height) const;
    // True for the first caller only: the one to say which device the plug-in took.
    bool firstUse() { return !used_.exchange(true); }

    // The program of `source`, built once and kept; null, with the first lines of the build
    // log or the failing call in `problem`, when it does not build.
    cl_program program(const std::string& source, std::string& problem);
    // The kernels named, from a set given back earlier or newly created.
    std::unique_ptr<KernelLease> kernels(cl_program program, std::span<const char* const> names,
                                         std::string& problem);
    // An image (or buffer) of that shape, from one given back earlier or newly created; when
    // none can be created, an empty lease, with the call's OpenCL error in `status`.
    ImageLease image(const ImageShape& shape, std::string& problem, cl_int& status);
    // A staging buffer of `size` bytes, from one given back earlier or newly made.
    std::vector<std::byte> staging(std::size_t size);

private:
    friend class KernelLease;
    friend class ImageLease;
    friend class StagingLease;
    void giveBack(cl_program program, KernelSet kernels);
    void giveBack(const ImageShape& shape, OwnedMemory image);
    void giveBack(std::vector<std::byte> staging);

    cl_device_id device_;
    std::string name_;
    // The largest 2D image the device holds; a side is 0 when the device does not say.
    std::size_t largestWidth_;
    std::size_t largestHeight_;
    OwnedContext context_;
    OwnedQueue queue_;
    std::atomic<bool> used_{false};

    std::mutex buildMutex_;
    std::map<std::string, OwnedProgram> programs_;

    std::mutex poolMutex_;
    std::map<cl_program, std::vector<KernelSet>> freeKernels_;
    std::multimap<ImageShape, OwnedMemory> freeImages_;
    std::multimap<std::size_t, std::vector<std::byte>> freeStaging_;
};

// The devices a plug-in chooses from: every device with image support, GPUs first. A
// non-empty `wanted` keeps those whose name contains it.
struct DeviceChoice {
    cl_platform_id platform;
    cl_device_id device;
    std::string name;
};
std::vector<DeviceChoice> candidateDevices(const std::string& wanted);

}  // namespace vekt
