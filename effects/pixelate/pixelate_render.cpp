#include "effects/pixelate/pixelate_render.h"

#include "effects/pixelate/block_sizes.h"
#include "effects/pixelate/pixelate_params.h"
#include "framework/cl_handle.h"

namespace vekt {
namespace {

constexpr std::size_t kSource = 0;
constexpr std::size_t kOutput = 1;

class PixelatePass final : public RenderPass {
public:
    // Both images are fetched before anything is bound; a missing source fails the format
    // query, a missing output the vertical pass's binding.
    // The intermediate image has the source's format; as a buffer, the render's one depth.
    OfxStatus imagesFetched(RenderRecord& record) override
    {
        const bool buffers = record.form != PixelForm::Images;
        cl_image_format format{};
        if (buffers ? record.images[kSource].memory == nullptr
                    : clGetImageInfo(record.images[kSource].memory, CL_IMAGE_FORMAT, sizeof format,
                                     &format, nullptr) != CL_SUCCESS) {
            return record.failure.fail(kOfxStatFailed, "the source image's format is unknown");
        }
        // An empty window has nothing to draw, and OpenCL has no empty intermediate image.
        if (record.width == 0 || record.height == 0) {
            record.done = true;
            return kOfxStatOK;
        }
        // Released when the render ends, whatever happened; OpenCL keeps it alive until the
        // queued passes that use it have run.
        cl_int error = CL_SUCCESS;
        const auto width = static_cast<std::size_t>(record.width);
        const auto height = static_cast<std::size_t>(record.height);
        const std::size_t row = width * pixelBytesOf(record.form);
        intermediate_.memory = buffers ? clCreateBuffer(record.context, CL_MEM_READ_WRITE,
                                                        row * height, nullptr, &error)
                                       : clCreateImage2D(record.context, CL_MEM_READ_WRITE, &format,
                                                         width, height, 0, nullptr, &error);
        owned_.reset(intermediate_.memory);
        intermediate_.layout = {0, static_cast<cl_int>(row), 0, 0, record.width, record.height, 0,
                                0};
        if (error != CL_SUCCESS) {
            return record.failure.fail(kOfxStatFailed, "no intermediate image (OpenCL error " +
                                                           std::to_string(error) + ")");
        }
        return kOfxStatOK;
    }

    OfxStatus run(RenderRecord& record) override
    {
        const RenderValues& values = record.values;
        const BlockSizes blocks = blockSizes(record.width, record.height, values.outputPixelAspect,
                                             values.params[pixelate::kHorizontal].components[0],
                                             values.params[pixelate::kVertical].components[0]);
        const OfxStatus rows = pass(record, record.kernels[0], record.images[kSource],
                                    intermediate_, blocks.width, record.height);
        if (rows != kOfxStatOK) return rows;
        return pass(record, record.kernels[1], intermediate_, record.images[kOutput], blocks.height,
                    record.width);
    }

private:
    // Binds one pass's arguments and enqueues it with one work item per line.
    static OfxStatus pass(RenderRecord& record, cl_kernel kernel, const RenderImage& from,
                          const RenderImage& to, float blockSize, int lineCount)
    {
        KernelArguments args(kernel);
        if (!args.bindImage(record, from) || !args.bindImage(record, to) ||
            !args.bind(record.width) || !args.bind(record.height) || !args.bind(blockSize)) {
            return record.failure.fail(kOfxStatFailed,
                                       kernel == nullptr ? "a kernel of Pixelate is missing"
                                                         : "a pass's arguments could not be bound");
        }
        const int lines[] = {lineCount};
        return enqueue(record, kernel, lines);
    }

    RenderImage intermediate_;
    OwnedMemory owned_;
};

}  // namespace

std::unique_ptr<RenderPass> makePixelatePass()
{
    return std::make_unique<PixelatePass>();
}

}  // namespace vekt
