/* Pixelate, in two passes over the render window. Along a line of pixels, run k (from 0 at the
   window's first column or row) holds the pixels whose index i lies in [k * size, (k + 1) * size),
   and each of them takes the average of the run. The horizontal pass, k1726ec2a1, does this along
   each row of the source with the block width, into the intermediate image; the vertical pass,
   k1726ec2a0, down each column of the intermediate image with the block height, into the output;
   so each block shows the average of the source pixels it covers. A run takes at least one pixel:
   a size of one pixel or less, or one that is NaN, leaves the line unchanged, and an infinite size
   makes the whole line one run. Each pass reads and writes each of its pixels about once, along
   rows or down the short columns of one run's rows, never down a whole image. */

/* The run boundaries compare indices with multiples of the size exactly: fma rounds
   k * size - i once, so its sign is that of the exact difference. */

/* The run that holds index i: floor(i / size). */
int runOf(int i, float size)
{
    if (!(size > 1.0f)) return i;
    if (isinf(size)) return 0;
    int run = (int)floor((float)i / size);
    if (fma((float)run, size, -(float)i) > 0.0f)
        --run;
    else if (fma((float)(run + 1), size, -(float)i) <= 0.0f)
        ++run;
    return run;
}

/* The first index of the given run, ceil(run * size), or `length` where that lies at or past
   the line's end. */
int runStart(int run, float size, int length)
{
    if (!(size > 1.0f)) return min(run, length);
    if (run == 0) return 0;
    const float estimate = ceil((float)run * size);
    if (!(estimate < (float)length)) return length;
    int start = (int)estimate;
    if (start > 0 && fma((float)run, size, -(float)(start - 1)) <= 0.0f)
        --start;
    else if (fma((float)run, size, -(float)start) > 0.0f)
        ++start;
    return min(start, length);
}

/* Work item y averages the runs of row y. */
__kernel void k1726ec2a1(SOURCE(source), OUTPUT(intermediate),
                         int width, int height, float blockWidth)
{
    const int y = get_global_id(0);
    if (y >= height || y >= imageTop(intermediate)) return;
    const int length = min(width, imageRight(intermediate));
    for (int run = 0, start = 0; start < length; ++run) {
        const int end = runStart(run + 1, blockWidth, length);
        float4 sum = 0.0f;
        for (int x = start; x < end; ++x) sum += readPixel(source, x, y);
        const float4 average = sum / (float)(end - start);
        for (int x = start; x < end; ++x) writePixel(intermediate, x, y, average);
        start = end;
    }
}

/* The vertical pass takes the output's pixels band by band, a band being the rows of one run,
   column by column across a band and down each of its columns; work item x draws pixels
   [x * rows, (x + 1) * rows) of that order, which may start or end inside a column. Each column
   of a band reads the band's rows of the intermediate image and writes them to the output, so
   neighbouring columns share the cache lines and pages of the band, where a column walked alone
   down the image would touch a new line, and a new page, for every pixel. */
__kernel void k1726ec2a0(SOURCE(intermediate), OUTPUT(output),
                         int width, int height, float blockHeight)
{
    const int columns = min(width, imageRight(output));
    const int rows = min(height, imageTop(output));
    int pixel = get_global_id(0) * rows;
    const int last = min(pixel + rows, columns * rows);
    while (pixel < last) {
        const int run = runOf(pixel / columns, blockHeight);
        const int top = runStart(run, blockHeight, rows);
        const int bottom = runStart(run + 1, blockHeight, rows);
        const int bandEnd = min(last, bottom * columns);
        const int bandRows = bottom - top;
        const int intoBand = pixel - top * columns;
        int x = intoBand / bandRows;
        int y = top + intoBand % bandRows;
        while (pixel < bandEnd) {
            float4 sum = 0.0f;
            for (int i = top; i < bottom; ++i)
                sum += readPixel(intermediate, x, i);
            const float4 average = sum / (float)bandRows;
            for (; y < bottom && pixel < bandEnd; ++y, ++pixel)
                writePixel(output, x, y, average);
            ++x;
            y = top;
        }
    }
}
