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

/* The column left of which work item (x, y) writes its eight pixels of row y, the window's or
   the output's edge; 0 when the work item lies past both and has nothing to do. */
int eightPixelsEnd(int width, int height, OUTPUT(output))
{
    const int y = get_global_id(1);
    const int end = min(width, imageRight(output));
    if (get_global_id(0) >= (end + 7) / 8 || y >= height || y >= imageTop(output)) return 0;
    return end;
}

float16 readFour(SOURCE(source), int x, int y)
{
    const float4 first = readPixel(source, x, y);
    const float4 second = readPixel(source, x + 1, y);
    const float4 third = readPixel(source, x + 2, y);
    const float4 fourth = readPixel(source, x + 3, y);
    return (float16)(first, second, third, fourth);
}

/* Pixels x to x + 7 of row y; past the image's edge the reads clamp to it. */
EightPixels readEight(SOURCE(source), int x, int y)
{
    const float16 low = readFour(IMAGE(source), x, y);
    const float16 high = readFour(IMAGE(source), x + 4, y);
    EightPixels pixels;
    pixels.red = (float8)(low.s048c, high.s048c);
    pixels.green = (float8)(low.s159d, high.s159d);
    pixels.blue = (float8)(low.s26ae, high.s26ae);
    pixels.alpha = (float8)(low.s37bf, high.s37bf);
    return pixels;
}

void writeFour(OUTPUT(output), int x, int y, int end, float16 pixels)
{
    if (x < end) writePixel(output, x, y, pixels.s0123);
    if (x + 1 < end) writePixel(output, x + 1, y, pixels.s4567);
    if (x + 2 < end) writePixel(output, x + 2, y, pixels.s89ab);
    if (x + 3 < end) writePixel(output, x + 3, y, pixels.scdef);
}

/* Writes pixels x to x + 7 of row y, those left of column `end`. */
void writeEight(OUTPUT(output), int x, int y, int end, EightPixels pixels)
{
    const float16 redGreen = (float16)(pixels.red, pixels.green);
    const float16 blueAlpha = (float16)(pixels.blue, pixels.alpha);
    writeFour(IMAGE(output), x, y, end,
              (float16)(redGreen.s08, blueAlpha.s08, redGreen.s19, blueAlpha.s19, redGreen.s2a,
                        blueAlpha.s2a, redGreen.s3b, blueAlpha.s3b));
    writeFour(IMAGE(output), x + 4, y, end,
              (float16)(redGreen.s4c, blueAlpha.s4c, redGreen.s5d, blueAlpha.s5d, redGreen.s6e,
                        blueAlpha.s6e, redGreen.s7f, blueAlpha.s7f));
}
