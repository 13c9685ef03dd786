/* ASC CDL v1.2: per colour channel v = clamp(in * slope + offset, 0, 1) ^ power (with 0 ^ 0 = 1),
   then saturation around the Rec. 709 luma Y = 0.2126 r + 0.7152 g + 0.0722 b of v:
   out = clamp(v + (saturation - 1) * (v - Y), 0, 1). v - Y is formed from the differences between
   the channels, so that a large saturation does not magnify the rounding of Y. Alpha passes
   through. Work item (x, y) grades the eight pixels of the window's row y from column 8 x on,
   those of them inside the window, eight wide; work items past a row's last pixel have nothing
   to do. */

/* log2 of b in [0, 1]. The runtime's log2 looks the mantissa up in a table, which eight lanes
   cannot do together; this one is arithmetic alone. b = 2^e m with m in [sqrt(1/2), sqrt(2)),
   read from b's bits (0x3f3504f3 is sqrt(1/2); a subnormal b is first scaled by 2^23), and
   log2 m = (2 / ln 2) atanh t with t = (m - 1) / (m + 1), |t| < 0.172, whose series
   t + t^3/3 + t^5/5 + t^7/7 leaves out less than 2e-8. log2 0 is -infinity, so that 0 ^ power
   is 0. */
float8 log2OfUnit(float8 b)
{
    const int8 subnormal = b < 1.17549435e-38f;
    const int8 bits = as_int8(select(b, b * 8388608.0f, subnormal));
    const int8 e = (bits - 0x3f3504f3) >> 23;
    const float8 m = as_float8(bits - (e << 23));
    const float8 t = (m - 1.0f) / (m + 1.0f);
    const float8 t2 = t * t;
    const float8 series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f))));
    const float8 logarithm = convert_float8(select(e, e - 23, subnormal)) + 2.88539008f * series;
    return select(logarithm, (float8)(-INFINITY), b == 0.0f);
}

/* The base lies in [0, 1], where exp2(power * log2(base)) is within 2e-7 of pow and costs a
   fraction of the runtime's pow. A power of 0 gives 1, 0 ^ 0 included; a power of 1, every
   channel's default, gives the base itself, exactly and without the logarithm. */
float8 toPower(float8 base, float power)
{
    if (power == 1.0f) return base;
    return power == 0.0f ? (float8)(1.0f) : exp2(power * log2OfUnit(base));
}

__kernel void ASCCDL(SOURCE(source), OUTPUT(output),
                     float slope_R, float slope_G, float slope_B,
                     float offset_R, float offset_G, float offset_B,
                     float power_R, float power_G, float power_B, float saturation,
                     int width, int height)
{
    const int end = eightPixelsEnd(width, height, IMAGE(output));
    if (end == 0) return;
    const int x = 8 * get_global_id(0);
    const int y = get_global_id(1);
    /* Past the window's edge the reads clamp to the image, and those lanes are not written. */
    const EightPixels pixels = readEight(IMAGE(source), x, y);
    const float8 r = toPower(clamp(pixels.red * slope_R + offset_R, 0.0f, 1.0f), power_R);
    const float8 g = toPower(clamp(pixels.green * slope_G + offset_G, 0.0f, 1.0f), power_G);
    const float8 b = toPower(clamp(pixels.blue * slope_B + offset_B, 0.0f, 1.0f), power_B);
    const float boost = saturation - 1.0f;
    EightPixels graded = pixels;
    const float3 weights = rec709Weights;
    graded.red = clamp(r + boost * (weights.y * (r - g) + weights.z * (r - b)), 0.0f, 1.0f);
    graded.green = clamp(g + boost * (weights.x * (g - r) + weights.z * (g - b)), 0.0f, 1.0f);
    graded.blue = clamp(b + boost * (weights.x * (b - r) + weights.y * (b - g)), 0.0f, 1.0f);
    writeEight(IMAGE(output), x, y, end, graded);
}
