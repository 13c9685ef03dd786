/* Eight pixels of a row, each read and written with one image call, held as one channel of all
   eight in each float8. A CPU runtime runs each work item alone between its image calls, so a
   kernel that takes eight pixels per work item is what lets its maths run eight pixels wide. The
   pixels pass between the calls as values rather than through an array, which the compiler
   would store a pixel at a time and load back eight lanes wide (a load that spans several recent
   stores waits for them). */

typedef struct {
    float8 red;
    float8 green;
    float8 blue;
    float8 alpha;
} EightPixels;

float16 readFour(__read_only image2d_t source, int x, int y)
{
    const float4 first = read_imagef(source, pixelSampler, (int2)(x, y));
    const float4 second = read_imagef(source, pixelSampler, (int2)(x + 1, y));
    const float4 third = read_imagef(source, pixelSampler, (int2)(x + 2, y));
    const float4 fourth = read_imagef(source, pixelSampler, (int2)(x + 3, y));
    return (float16)(first, second, third, fourth);
}

/* Pixels x to x + 7 of row y; past the image's edge the reads clamp to it. */
EightPixels readEight(__read_only image2d_t source, int x, int y)
{
    const float16 low = readFour(source, x, y);
    const float16 high = readFour(source, x + 4, y);
    EightPixels pixels;
    pixels.red = (float8)(low.s048c, high.s048c);
    pixels.green = (float8)(low.s159d, high.s159d);
    pixels.blue = (float8)(low.s26ae, high.s26ae);
    pixels.alpha = (float8)(low.s37bf, high.s37bf);
    return pixels;
}

void writeFour(__write_only image2d_t output, int x, int y, int end, float16 pixels)
{
    if (x < end) write_imagef(output, (int2)(x, y), pixels.s0123);
    if (x + 1 < end) write_imagef(output, (int2)(x + 1, y), pixels.s4567);
    if (x + 2 < end) write_imagef(output, (int2)(x + 2, y), pixels.s89ab);
    if (x + 3 < end) write_imagef(output, (int2)(x + 3, y), pixels.scdef);
}

/* Writes pixels x to x + 7 of row y, those left of column `end`. */
void writeEight(__write_only image2d_t output, int x, int y, int end, EightPixels pixels)
{
    const float16 redGreen = (float16)(pixels.red, pixels.green);
    const float16 blueAlpha = (float16)(pixels.blue, pixels.alpha);
    writeFour(output, x, y, end,
              (float16)(redGreen.s08, blueAlpha.s08, redGreen.s19, blueAlpha.s19, redGreen.s2a,
                        blueAlpha.s2a, redGreen.s3b, blueAlpha.s3b));
    writeFour(output, x + 4, y, end,
              (float16)(redGreen.s4c, blueAlpha.s4c, redGreen.s5d, blueAlpha.s5d, redGreen.s6e,
                        blueAlpha.s6e, redGreen.s7f, blueAlpha.s7f));
}
