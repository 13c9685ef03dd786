// What one render has established, handed step by step to the effect's pass: the images,
// the parameter values, the window, the context, the queue and the kernels, and the first
// cause of failure.
#pragma once

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "framework/effect_tables.h"
#include "framework/kernel_source.h"
#include "openfx/core.h"

namespace vekt {

// The render's status kept with the words naming its first cause; later failures, which
// usually follow from the first, change neither.
class RenderFailure {
public:
    // Returns `status`, so that a step can fail with `return failure.fail(...)`.
    OfxStatus fail(OfxStatus status, std::string cause);
    // A cause noted before the failure shows, e.g. a build whose missing kernel is found
    // only when its arguments are bound.
    void note(std::string cause);

    bool failed() const { return status_ != kOfxStatOK; }
    OfxStatus status() const { return status_; }
    const std::string& cause() const { return cause_; }

private:
    OfxStatus status_ = kOfxStatOK;
    std::string cause_;
};

// Where a buffer's pixels lie, as the kernels' buffer form takes it (effects/prologue): the byte
// offset of the window's pixel (0, 0), the signed byte distance between rows, then the left,
// bottom, right and top edges of the buffer's pixels in window coordinates.
using BufferLayout = std::array<cl_int, 8>;

struct RenderImage {
    OfxPropertySetHandle handle = nullptr;  // null when the host gave no image
    // The OpenCL image of the render window, or the buffer that holds it.
    cl_mem memory = nullptr;
    BufferLayout layout{};  // for a buffer
};

struct RenderRecord {
    OfxTime time = 0.0;
    int width = 0;
    int height = 0;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    std::span<const cl_kernel> kernels;
    // How the kernels reach the images: every image of one render comes in this form.
    PixelForm form = PixelForm::Images;
    // In clip definition order, the output last.
    std::array<RenderImage, kMaxClips> images{};
    // The window size, the parameters read so far and, for effects that ask, the output's
    // pixel aspect ratio (1 without an output image).
    RenderValues values;
    RenderFailure failure;
    // Set by a pass that has found nothing left to do: the render succeeds at that step.
    bool done = false;
};

// How an effect binds and enqueues its kernels. The framework fetches the clip images in
// order, then reads the parameters in order, and calls each step as its part of the record
// is filled; a step that fails ends the render there.
class RenderPass {
public:
    virtual ~RenderPass() = default;
    virtual OfxStatus imageFetched(RenderRecord& /*record*/, std::size_t /*clip*/)
    {
        return kOfxStatOK;
    }
    virtual OfxStatus imagesFetched(RenderRecord& /*record*/) { return kOfxStatOK; }
    virtual OfxStatus paramRead(RenderRecord& /*record*/, std::size_t /*param*/)
    {
        return kOfxStatOK;
    }
    virtual OfxStatus run(RenderRecord& record) = 0;
};

// Binds arguments at consecutive indices of one kernel.
class KernelArguments {
public:
    explicit KernelArguments(cl_kernel kernel) : kernel_(kernel) {}

    bool bind(const void* value, std::size_t size);
    // A null image is refused without reaching the runtime, which accepts it and then crashes
    // when the kernel runs.
    bool bindImage(cl_mem image) { return image != nullptr && bind(image); }
    // An image in the record's form: the image, or the buffer and its layout.
    bool bindImage(const RenderRecord& record, const RenderImage& image);
    template <typename T>
    bool bind(const T& value)
    {
        return bind(&value, sizeof value);
    }

private:
    cl_kernel kernel_;
    cl_uint next_ = 0;
};

// Enqueues `kernel` over a range of the given non-negative sides on the record's queue. An
// empty range has nothing to draw, so it succeeds whatever the runtime makes of a zero-size
// enqueue.
OfxStatus enqueue(RenderRecord& record, cl_kernel kernel, std::span<const int> sides);

}  // namespace vekt
