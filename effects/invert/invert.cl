/* Invert: every colour channel c of the source becomes 1 - c, mixed with the unchanged source
   by the blend amount, out = c + blend * ((1 - c) - c); so blend 1 gives the inverted image and
   blend 0 the source. Alpha passes through. Work item (x, y) is pixel (x, y) of the window. */

__kernel void Invert(SOURCE(source), OUTPUT(output), float blend,
                     int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float3 inverted = mix(pixel.xyz, 1.0f - pixel.xyz, blend);
    writePixel(output, x, y, (float4)(inverted, pixel.w));
}
