#include "effects/pixelate/pixelate_render.h"

#include <cstddef>
#include <memory>
#include <type_traits>

#include "effects/pixelate/block_sizes.h"

namespace vekt {
namespace {

struct MemObjectRelease {
    void operator()(cl_mem memory) const { clReleaseMemObject(memory); }
};
using OwnedImage = std::unique_ptr<std::remove_pointer_t<cl_mem>, MemObjectRelease>;

// Binds one pass's arguments and enqueues it with one work item per line.
OfxStatus runPass(const RenderSetup& setup, cl_kernel kernel, cl_mem from, cl_mem to,
                  float blockSize, int lineCount)
{
    KernelArguments args(kernel);
    if (!args.bindImage(from) || !args.bindImage(to) || !args.bind(setup.width) ||
        !args.bind(setup.height) || !args.bind(blockSize)) {
        return kOfxStatFailed;
    }
    const int lines[] = {lineCount};
    return enqueue(setup.queue, kernel, lines);
}

double paramAt(const RenderSetup& setup, std::size_t index)
{
    return readParam(kEffect.params[index], setup.record.params[index], setup.time).components[0];
}

}  // namespace

OfxStatus renderPixelate(RenderSetup& setup)
{
    // Both images are fetched before anything is bound; a missing source fails the format
    // query below, a missing output the vertical pass's binding.
    const OfxPropertySetHandle sourceImage = setup.images.fetch(setup.record.clips[0], setup.time);
    const cl_mem source = sourceImage != nullptr ? openCLImageOf(sourceImage) : nullptr;
    const OfxPropertySetHandle outputImage = setup.images.fetch(setup.record.clips[1], setup.time);
    const cl_mem output = outputImage != nullptr ? openCLImageOf(outputImage) : nullptr;

    cl_image_format format{};
    if (clGetImageInfo(source, CL_IMAGE_FORMAT, sizeof format, &format, nullptr) != CL_SUCCESS) {
        return kOfxStatFailed;
    }
    // An empty window has nothing to draw, and OpenCL has no empty intermediate image.
    if (setup.width == 0 || setup.height == 0) return kOfxStatOK;

    // Released when the render returns, whatever happened; OpenCL keeps it alive until the
    // queued passes that use it have run.
    cl_int error = CL_SUCCESS;
    const OwnedImage intermediate(clCreateImage2D(
        setup.context, CL_MEM_READ_WRITE, &format, static_cast<std::size_t>(setup.width),
        static_cast<std::size_t>(setup.height), 0, nullptr, &error));
    if (error != CL_SUCCESS) return kOfxStatFailed;

    // Without an output image the render fails at the vertical pass; square pixels stand in.
    const double pixelAspect = outputImage != nullptr ? pixelAspectOf(outputImage) : 1.0;
    const double horizontal = paramAt(setup, 0);
    const double vertical = paramAt(setup, 1);
    const BlockSizes blocks =
        blockSizes(setup.width, setup.height, pixelAspect, horizontal, vertical);

    const OfxStatus rows = runPass(setup, setup.record.kernels[0], source, intermediate.get(),
                                   blocks.width, setup.height);
    if (rows != kOfxStatOK) return rows;
    return runPass(setup, setup.record.kernels[1], intermediate.get(), output, blocks.height,
                   setup.width);
}

}  // namespace vekt
