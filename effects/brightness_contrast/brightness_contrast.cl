/* Brightness and Contrast: every colour channel c becomes
   out = centre + (1 + contrast) * (c - centre) + brightness, evaluated as
   (1 + contrast) * c - (contrast * centre - brightness), which is exactly c at contrast 0 and
   brightness 0, and exactly the centre at contrast -1 and brightness 0. Positive contrast
   stretches the channels away from the centre, negative contrast pulls them towards it. Nothing
   is clamped (the normalised formats clamp on write); alpha passes through. Work item (x, y) is
   pixel (x, y) of the window. */

__kernel void BrightnessAndContrast(SOURCE(source), OUTPUT(output),
                                    float brightness, float contrast, float center,
                                    int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float gain = 1.0f + contrast;
    const float lift = contrast * center - brightness;
    writePixel(output, x, y, (float4)(gain * pixel.xyz - lift, pixel.w));
}
