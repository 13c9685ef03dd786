/* ASC CDL v1.2: per colour channel v = clamp(in * slope + offset, 0, 1) ^ power (with 0 ^ 0 = 1),
   then saturation around the Rec. 709 luma Y = 0.2126 r + 0.7152 g + 0.0722 b of v:
   out = clamp(v + (saturation - 1) * (v - Y), 0, 1). v - Y is formed from the differences between
   the channels, so that a large saturation does not magnify the rounding of Y. Alpha passes
   through. Work item (x, y) is pixel (x, y) of the window. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void ASCCDL(__read_only image2d_t source, __write_only image2d_t output,
                     float slope_R, float slope_G, float slope_B,
                     float offset_R, float offset_G, float offset_B,
                     float power_R, float power_G, float power_B, float saturation,
                     int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height || x >= get_image_width(output) || y >= get_image_height(output))
        return;
    const float4 pixel = read_imagef(source, pixelSampler, (int2)(x, y));
    const float3 slope = (float3)(slope_R, slope_G, slope_B);
    const float3 offset = (float3)(offset_R, offset_G, offset_B);
    const float3 power = (float3)(power_R, power_G, power_B);
    /* The base lies in [0, 1]: exp2(power * log2(base)) is within 1e-7 of pow there and costs
       a fraction of the runtime's pow. A power of 0 gives 1, 0 ^ 0 included. */
    const float3 base = clamp(pixel.xyz * slope + offset, 0.0f, 1.0f);
    const float3 v = select(exp2(power * log2(base)), (float3)(1.0f), isequal(power, 0.0f));
    const float3 weights = (float3)(0.2126f, 0.7152f, 0.0722f);
    const float3 fromLuma = weights.yxx * (v - v.yxx) + weights.zzy * (v - v.zzy);
    const float3 graded = clamp(v + (saturation - 1.0f) * fromLuma, 0.0f, 1.0f);
    write_imagef(output, (int2)(x, y), (float4)(graded, pixel.w));
}
