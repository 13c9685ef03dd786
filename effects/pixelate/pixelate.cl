/* Pixelate, in two passes over the render window. Along a line of pixels, run k (from 0 at the
   window's first column or row) holds the pixels whose index i lies in [k * size, (k + 1) * size),
   and each of them takes the average of the run. The horizontal pass, k1726ec2a1, does this along
   each row of the source with the block width, into the intermediate image; the vertical pass,
   k1726ec2a0, down each column of the intermediate image with the block height, into the output;
   so each block shows the average of the source pixels it covers. A run takes at least one pixel:
   a size of one pixel or less, or one that is NaN, leaves the line unchanged, and an infinite size
   makes the whole line one run. Each work item walks one line, reading and writing each of its
   pixels once; the work items of a vertical-pass group walk their columns side by side, sixteen
   rows at a time. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

/* One past the last index of the run that starts at `start`, the run's number counted from 1
   being `run`: the first index from run * size on, but at least start + 1 and at most length. */
int runEnd(int start, float run, float size, int length)
{
    int end = start + 1;
    while (end < length && (float)end < run * size) ++end;
    return end;
}

__kernel void k1726ec2a1(__read_only image2d_t source, __write_only image2d_t intermediate,
                         int width, int height, float blockWidth)
{
    const int y = get_global_id(0);
    if (y >= height || y >= get_image_height(intermediate)) return;
    const int length = min(width, get_image_width(intermediate));
    float run = 0.0f;
    for (int start = 0; start < length;) {
        run += 1.0f;
        const int end = runEnd(start, run, blockWidth, length);
        float4 sum = 0.0f;
        for (int x = start; x < end; ++x) sum += read_imagef(source, pixelSampler, (int2)(x, y));
        const float4 average = sum / (float)(end - start);
        for (int x = start; x < end; ++x) write_imagef(intermediate, (int2)(x, y), average);
        start = end;
    }
}

/* Every work item of the group meets each barrier, so the runs are the same for all of them. A
   CPU runtime runs the code between two barriers for each work item of the group in turn: the
   group reads and writes sixteen rows of its columns before it moves on, finding most pixels in
   the cache lines its neighbours have just brought in, where a column walked alone down the whole
   image would touch a new line, and a new page, for every pixel. */
__kernel void k1726ec2a0(__read_only image2d_t intermediate, __write_only image2d_t output,
                         int width, int height, float blockHeight)
{
    const int x = get_global_id(0);
    const bool inside = x < width && x < get_image_width(output);
    const int length = min(height, get_image_height(output));
    float run = 0.0f;
    for (int start = 0; start < length;) {
        run += 1.0f;
        const int end = runEnd(start, run, blockHeight, length);
        float4 sum = 0.0f;
        for (int rows = start; rows < end; rows += 16) {
            for (int y = rows; inside && y < min(rows + 16, end); ++y)
                sum += read_imagef(intermediate, pixelSampler, (int2)(x, y));
            barrier(CLK_LOCAL_MEM_FENCE);
        }
        const float4 average = sum / (float)(end - start);
        for (int rows = start; rows < end; rows += 16) {
            for (int y = rows; inside && y < min(rows + 16, end); ++y)
                write_imagef(output, (int2)(x, y), average);
            barrier(CLK_LOCAL_MEM_FENCE);
        }
        start = end;
    }
}
