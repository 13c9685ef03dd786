#include "framework/kernel_source.h"

#include <algorithm>

#include "openfx/image_effect.h"

namespace vekt {
namespace {

// The words every form defines, for images.
constexpr std::string_view kImageWords =
    "#define SOURCE(name) __read_only image2d_t name\n"
    "#define OUTPUT(name) __write_only image2d_t name\n"
    "#define IMAGE(name) name\n"
    "#define readPixel(image, x, y) read_imagef(image, pixelSampler, (int2)(x, y))\n"
    "#define writePixel(image, x, y, pixel) write_imagef(image, (int2)(x, y), pixel)\n"
    "#define sampleBilinear(image, at) read_imagef(image, bilinearSampler, at)\n"
    "#define imageLeft(image) 0\n"
    "#define imageBottom(image) 0\n"
    "#define imageRight(image) get_image_width(image)\n"
    "#define imageTop(image) get_image_height(image)\n"
    // The buffer functions of the prologue are built in every form; images leave them unused.
    "#define PIXEL_BYTES 16\n"
    "#define loadPixel(at) vload4(0, (__global const float*)(at))\n"
    "#define storePixel(at, pixel) vstore4(pixel, 0, (__global float*)(at))\n";

// The same words for buffers, before the depth's own.
constexpr std::string_view kBufferWords =
    "#define SOURCE(name) __global const uchar* name##Pixels, const int8 name##Layout\n"
    "#define OUTPUT(name) __global uchar* name##Pixels, const int8 name##Layout\n"
    "#define IMAGE(name) name##Pixels, name##Layout\n"
    "#define readPixel(image, x, y) bufferPixel(IMAGE(image), x, y)\n"
    "#define writePixel(image, x, y, pixel) putBufferPixel(IMAGE(image), x, y, pixel)\n"
    "#define sampleBilinear(image, at) bufferBilinear(IMAGE(image), at)\n"
    "#define imageLeft(image) image##Layout.s2\n"
    "#define imageBottom(image) image##Layout.s3\n"
    "#define imageRight(image) image##Layout.s4\n"
    "#define imageTop(image) image##Layout.s5\n";

// Byte and short channels are normalised as the image reads do, c * (1 / max), and stored
// rounded to the nearest, ties to even, as the image stores do. The rounding is the float
// addition's own: a clamped value v in [0, 65535] plus 2^23 has v rounded to an integer, ties to
// even, in its low mantissa bits, read back as an integer (0x4b000000 is 2^23's bits), so no
// reassociation of float maths can undo it. On PoCL's CPU device this stores as fast as a
// truncating conversion, where rint or the saturating conversion with its own rounding mode
// cost two to three times as much.
struct BufferDepth {
    PixelForm form;
    std::string_view depth;
    std::size_t pixelBytes;
    std::string_view words;
};

constexpr BufferDepth kBufferDepths[] = {
    {PixelForm::ByteBuffers, kOfxBitDepthByte, 4,
     "#define PIXEL_BYTES 4\n"
     "#define loadPixel(at) (convert_float4(vload4(0, at)) * (1.0f / 255.0f))\n"
     "#define storePixel(at, pixel) vstore4(convert_uchar4(as_uint4(clamp((pixel) * 255.0f, "
     "0.0f, 255.0f) + 8388608.0f) - 0x4b000000u), 0, at)\n"},
    {PixelForm::ShortBuffers, kOfxBitDepthShort, 8,
     "#define PIXEL_BYTES 8\n"
     "#define loadPixel(at) "
     "(convert_float4(vload4(0, (__global const ushort*)(at))) * (1.0f / 65535.0f))\n"
     "#define storePixel(at, pixel) vstore4(convert_ushort4(as_uint4(clamp((pixel) * 65535.0f, "
     "0.0f, 65535.0f) + 8388608.0f) - 0x4b000000u), 0, (__global ushort*)(at))\n"},
    {PixelForm::HalfBuffers, kOfxBitDepthHalf, 8,
     "#define PIXEL_BYTES 8\n"
     "#define loadPixel(at) vload_half4(0, (__global const half*)(at))\n"
     "#define storePixel(at, pixel) vstore_half4_rte(pixel, 0, (__global half*)(at))\n"},
    {PixelForm::FloatBuffers, kOfxBitDepthFloat, 16,
     "#define PIXEL_BYTES 16\n"
     "#define loadPixel(at) vload4(0, (__global const float*)(at))\n"
     "#define storePixel(at, pixel) vstore4(pixel, 0, (__global float*)(at))\n"},
};

const BufferDepth* bufferDepth(PixelForm form)
{
    const auto found = std::find_if(std::begin(kBufferDepths), std::end(kBufferDepths),
                                    [&](const BufferDepth& d) { return d.form == form; });
    return found == std::end(kBufferDepths) ? nullptr : found;
}

}  // namespace

std::string_view formName(PixelForm form)
{
    switch (form) {
    case PixelForm::Images:
        return "images";
    case PixelForm::ByteBuffers:
        return "byte buffers";
    case PixelForm::ShortBuffers:
        return "short buffers";
    case PixelForm::HalfBuffers:
        return "half buffers";
    case PixelForm::FloatBuffers:
        return "float buffers";
    }
    return "images";
}

std::optional<PixelForm> bufferFormOf(std::string_view depth)
{
    for (const BufferDepth& d : kBufferDepths) {
        if (d.depth == depth) return d.form;
    }
    return std::nullopt;
}

std::size_t pixelBytesOf(PixelForm form)
{
    const BufferDepth* d = bufferDepth(form);
    return d == nullptr ? 0 : d->pixelBytes;
}

std::string buildKernelSource(const KernelSource& source)
{
    std::string text;
    for (std::size_t i = 0; i < source.indexCount; ++i) {
        text += source.tokens[source.indices[i]];
        text += (i % 10 == 9) ? '\n' : ' ';
    }
    return text;
}

std::string buildKernelSource(const KernelSource& source, PixelForm form)
{
    std::string text;
    if (const BufferDepth* d = bufferDepth(form)) {
        text += kBufferWords;
        text += d->words;
    } else {
        text += kImageWords;
    }
    return text + buildKernelSource(source);
}

}  // namespace vekt
