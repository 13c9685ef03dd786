/* What the kernels of the effects begin with. Pixels are read at whole coordinates, clamped to
   the image's edge. A work item draws only inside both the window and the output image, which a
   host may size apart. Grey is the Rec. 709 luma Y = 0.2126 R + 0.7152 G + 0.0722 B.

   Every kernel is built twice over: for OpenCL images and for OpenCL buffers at each pixel depth.
   The framework puts the words of the form ahead of this text: SOURCE(name) and OUTPUT(name)
   declare an image parameter, IMAGE(name) passes one on, readPixel, writePixel, sampleBilinear
   and imageLeft, imageBottom, imageRight, imageTop reach its pixels and its extent; for buffers
   also loadPixel, storePixel and PIXEL_BYTES, the depth's pixel. A buffer comes with its layout,
   an int8: the byte offset of the window's pixel (0, 0), the signed distance in bytes from one
   row to the next, then the left, bottom, right and top edges of its pixels in window
   coordinates. Each form reads and writes the same values: a byte or short channel c reads as
   c * (1 / max), as the image reads do, and a store rounds to the nearest, ties to even, as the
   image stores do. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__constant sampler_t bilinearSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

__constant float3 rec709Weights = (float3)(0.2126f, 0.7152f, 0.0722f);

/* Pixel (x, y) of a buffer, clamped to its edges. */
float4 bufferPixel(__global const uchar* pixels, int8 layout, int x, int y)
{
    const int column = clamp(x, layout.s2, layout.s4 - 1);
    const int row = clamp(y, layout.s3, layout.s5 - 1);
    return loadPixel(pixels + layout.s0 + row * layout.s1 + column * PIXEL_BYTES);
}

void putBufferPixel(__global uchar* pixels, int8 layout, int x, int y, float4 pixel)
{
    storePixel(pixels + layout.s0 + y * layout.s1 + x * PIXEL_BYTES, pixel);
}

/* What an image's linear filter returns at `at`, where texel i covers [i, i + 1): the four
   texels around at - 0.5, clamped to the edges, weighted by the fractions in the order of the
   formula OpenCL defines for linear filtering; a runtime's filter rounds apart from it by an
   ulp or so. */
float4 bufferBilinear(__global const uchar* pixels, int8 layout, float2 at)
{
    const float2 corner = at - 0.5f;
    const float2 lower = floor(corner);
    const float2 fraction = corner - lower;
    const int x = (int)lower.x;
    const int y = (int)lower.y;
    const float a = fraction.x;
    const float b = fraction.y;
    return (1.0f - a) * (1.0f - b) * bufferPixel(pixels, layout, x, y) +
           a * (1.0f - b) * bufferPixel(pixels, layout, x + 1, y) +
           (1.0f - a) * b * bufferPixel(pixels, layout, x, y + 1) +
           a * b * bufferPixel(pixels, layout, x + 1, y + 1);
}

/* Whether pixel (x, y) of the W x H window lies outside the window or the output image. */
bool outsideOutput(int x, int y, int width, int height, OUTPUT(output))
{
    return x >= width || y >= height || x >= imageRight(output) || y >= imageTop(output);
}

float rec709Luma(float3 colour)
{
    return dot(colour, rec709Weights);
}
