/* Pixelate, in two passes over the render window. Along a line of pixels, run k (from 0 at the
   window's first column or row) holds the pixels whose index i lies in [k * size, (k + 1) * size),
   and each of them takes the average of the run. The horizontal pass, k1726ec2a1, does this along
   each row of the source with the block width, into the intermediate image; the vertical pass,
   k1726ec2a0, down each column of the intermediate image with the block height, into the output;
   so each block shows the average of the source pixels it covers. A run takes at least one pixel:
   a size of one pixel or less, or one that is NaN, leaves the line unchanged, and an infinite size
   makes the whole line one run. Each work item walks one line, reading and writing each of its
   pixels once. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

void averageRuns(__read_only image2d_t source, __write_only image2d_t output, int2 first,
                 int2 step, int length, float size)
{
    float run = 0.0f;
    int i = 0;
    while (i < length) {
        run += 1.0f;
        const float runEnd = run * size;
        const int runStart = i;
        float4 sum = 0.0f;
        do {
            sum += read_imagef(source, pixelSampler, first + i * step);
            ++i;
        } while (i < length && (float)i < runEnd);
        const float4 average = sum / (float)(i - runStart);
        for (int j = runStart; j < i; ++j) write_imagef(output, first + j * step, average);
    }
}

__kernel void k1726ec2a1(__read_only image2d_t source, __write_only image2d_t intermediate,
                         int width, int height, float blockWidth)
{
    const int y = get_global_id(0);
    if (y >= height || y >= get_image_height(intermediate)) return;
    averageRuns(source, intermediate, (int2)(0, y), (int2)(1, 0),
                min(width, get_image_width(intermediate)), blockWidth);
}

__kernel void k1726ec2a0(__read_only image2d_t intermediate, __write_only image2d_t output,
                         int width, int height, float blockHeight)
{
    const int x = get_global_id(0);
    if (x >= width || x >= get_image_width(output)) return;
    averageRuns(intermediate, output, (int2)(x, 0), (int2)(0, 1),
                min(height, get_image_height(output)), blockHeight);
}
