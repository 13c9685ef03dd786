/* Color Balance: the offsets (red, green, blue) are added to every colour channel, weighted by
   the pixel's tonal range. With t the Rec. 709 luma 0.2126 r + 0.7152 g + 0.0722 b clamped to
   [0, 1], the weight is t^2 for "Highlights" (0), 4 t (1 - t) for "Midtones" (1) and
   (1 - t)^2 for "Shadow" (2); an index outside 0..2 counts as the nearest of them. With
   luminosity preserved, the luma of the offsets is taken back from all three, so the pixel's
   luma stays as it was: out = in + weight * (offsets - luma(offsets)). All offsets 0 leave
   every channel exactly as it was; alpha passes through. Work item (x, y) is pixel (x, y) of
   the window. */

__kernel void color_balance(SOURCE(source), OUTPUT(output),
                            float redOffset, float greenOffset, float blueOffset, int choice,
                            int preserveLuminosity, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float t = clamp(rec709Luma(pixel.xyz), 0.0f, 1.0f);
    const int range = clamp(choice, 0, 2);
    const float weight = range == 0   ? t * t
                         : range == 1 ? 4.0f * t * (1.0f - t)
                                      : (1.0f - t) * (1.0f - t);
    const float3 offsets = (float3)(redOffset, greenOffset, blueOffset);
    const float3 shift = preserveLuminosity != 0 ? offsets - rec709Luma(offsets) : offsets;
    writePixel(output, x, y, (float4)(pixel.xyz + weight * shift, pixel.w));
}
