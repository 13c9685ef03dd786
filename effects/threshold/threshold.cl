/* Threshold: each pixel becomes white (1, 1, 1) where its Rec. 709 luma
   0.2126 R + 0.7152 G + 0.0722 B is at or above the threshold, black (0, 0, 0) where it lies
   below (a NaN luma counts as below). The weights sum to 1 in float, so white stays white even
   at threshold 1. Alpha passes through. Work item (x, y) is pixel (x, y) of the window. */

__kernel void v3(SOURCE(source), OUTPUT(output), float threshold,
                 int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float luma = rec709Luma(pixel.xyz);
    const float level = luma >= threshold ? 1.0f : 0.0f;
    writePixel(output, x, y, (float4)(level, level, level, pixel.w));
}
