/* Mirror: reflects the source across the axis a X + b Y + c = 0, where (X, Y) = (x par, y) is
   pixel (x, y) of the window in units of one square pixel. Pixels on the side the normal (a, b)
   points to (a X + b Y + c >= 0) keep their own value. Every other pixel shows the source at its
   reflection (X, Y) - 2 (a X + b Y + c) / n (a, b), sampled bilinearly, or transparent black
   where the reflection falls outside the source image. Pixel centres sit at whole coordinates,
   so a reflection onto a pixel centre returns that pixel exactly. The angle, the centre and
   cx, cy are already folded into a, b and c; an axis that is not a number mirrors nothing. Work
   item (x, y) is pixel (x, y) of the window. */

__kernel void Mirror(SOURCE(source), OUTPUT(output), float angle,
                     float2 centre, int width, int height, float par, float cx, float cy, float a,
                     float b, float c, float n)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float2 here = (float2)(x, y);
    const float side = a * (here.x * par) + b * here.y + c;
    const int mirrored = side < 0.0f;
    const float2 reflected = here - (2.0f * side / n) * (float2)(a / par, b);
    const float2 sampled = mirrored ? reflected : here;
    /* The bilinear sampler reads texel i over [i, i + 1), so a pixel centre lies at + 0.5. */
    const float2 at = sampled + 0.5f;
    const float2 low = (float2)(imageLeft(source), imageBottom(source));
    const float2 high = (float2)(imageRight(source), imageTop(source));
    float4 pixel = (float4)(0.0f);
    if (all(at >= low && at <= high)) {
        /* A position on a pixel centre, as every surviving pixel's is and a reflection across
           an axis along the rows or columns mostly is, gives that pixel alone: read as it is, at
           a fraction of the cost of a filtered read, and kept from a neighbour that is not
           finite, which the filter's zero weight would still turn into NaN. */
        const int2 texel = convert_int2(sampled);
        pixel = all(convert_float2(texel) == sampled) ? readPixel(source, texel.x, texel.y)
                                                      : sampleBilinear(source, at);
    }
    writePixel(output, x, y, pixel);
}
