/* Mask Generator: a mask from one value of each source pixel, written to red, green, blue and
   alpha alike. The value is the Rec. 709 luma 0.2126 R + 0.7152 G + 0.0722 B for colorMask 0 and
   any index outside the options, red for 1, green for 2, blue for 3 and alpha for 4. Its place in
   the input range, t = (value - lowIn) / (highIn - lowIn) clamped to [0, 1], becomes
   mask = lowOut + t * (highOut - lowOut). With lowIn above highIn the ramp runs the other way
   (values at or above lowIn give lowOut); with lowIn equal to highIn it is a step, the level
   itself giving highOut. A nonzero invert takes t as 1 - t, so the mask stays in the output
   range, running from highOut down to lowOut. */

__kernel void MaskGenerator(SOURCE(source), OUTPUT(output),
                            int colorMask, int invert, float lowIn, float highIn, float lowOut,
                            float highOut, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float luma = rec709Luma(pixel.xyz);
    const float value = colorMask == 1   ? pixel.x
                        : colorMask == 2 ? pixel.y
                        : colorMask == 3 ? pixel.z
                        : colorMask == 4 ? pixel.w
                                         : luma;
    const float range = highIn - lowIn;
    const float t = range == 0.0f ? (value >= lowIn ? 1.0f : 0.0f)
                                  : clamp((value - lowIn) / range, 0.0f, 1.0f);
    const float mask = lowOut + (invert != 0 ? 1.0f - t : t) * (highOut - lowOut);
    writePixel(output, x, y, (float4)(mask));
}
