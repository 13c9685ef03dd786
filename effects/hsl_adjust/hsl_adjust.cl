/* HSL Adjust in the hexcone HSL model. The colour channels are clamped to [0, 1], the model's
   domain, and split into hue H (in turns), saturation S and lightness L = (max + min) / 2, with
   S = (max - min) / (1 - |2 L - 1|) and S = 0, hue 0, for greys. The hue turns by the amount
   (1 is a full turn), H' = H + amount mod 1; S' = clamp(S * saturation, 0, 1) and
   L' = clamp(L * luminance, 0, 1). Back to RGB with the hexcone written without sectors:
   channel n of (0, 8, 4) is L' - a * clamp(min(k - 3, 9 - k), -1, 1), k = (n + 12 H') mod 12,
   a = S' * min(L', 1 - L'); greys stay grey under any hue. Alpha passes through. Work item
   (x, y) is pixel (x, y) of the window. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void HslAdjust(__read_only image2d_t source, __write_only image2d_t output,
                        float hueShift, float saturationFactor, float luminanceFactor,
                        int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height || x >= get_image_width(output) || y >= get_image_height(output))
        return;
    const float4 pixel = read_imagef(source, pixelSampler, (int2)(x, y));
    const float3 c = clamp(pixel.xyz, 0.0f, 1.0f);
    const float hi = fmax(fmax(c.x, c.y), c.z);
    const float lo = fmin(fmin(c.x, c.y), c.z);
    const float chroma = hi - lo;
    const float sum = hi + lo;
    const float inverseChroma = chroma > 0.0f ? 1.0f / chroma : 0.0f;
    const float sixths = hi == c.x   ? (c.y - c.z) * inverseChroma
                         : hi == c.y ? (c.z - c.x) * inverseChroma + 2.0f
                                     : (c.x - c.y) * inverseChroma + 4.0f;
    const float turns = sixths / 6.0f + hueShift;
    const float hue = turns - floor(turns);
    const float saturation = chroma > 0.0f ? chroma / fmin(sum, 2.0f - sum) : 0.0f;
    const float lightness = clamp(0.5f * sum * luminanceFactor, 0.0f, 1.0f);
    const float amplitude =
        clamp(saturation * saturationFactor, 0.0f, 1.0f) * fmin(lightness, 1.0f - lightness);
    /* k lies in [0, 20], so one exact subtraction does what fmod(k, 12) does, without the
       runtime's costly out-of-line fmod. */
    const float3 turned = (float3)(0.0f, 8.0f, 4.0f) + 12.0f * hue;
    const float3 k = select(turned, turned - 12.0f, isgreaterequal(turned, 12.0f));
    const float3 rgb = lightness - amplitude * clamp(fmin(k - 3.0f, 9.0f - k), -1.0f, 1.0f);
    write_imagef(output, (int2)(x, y), (float4)(rgb, pixel.w));
}
