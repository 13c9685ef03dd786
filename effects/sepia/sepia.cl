/* Sepia: each pixel's Rec. 709 luma Y = 0.2126 R + 0.7152 G + 0.0722 B scales the tint colour,
   tinted = tint.rgb * Y, and the tinted colour is mixed with the source by the weight
   w = strength * (1 - falloff * clamp(Y, 0, 1)): out = c + w * (tinted - c) for each colour
   channel c. So the falloff fades the tint towards the highlights: falloff 0 tints every tone
   alike, falloff 1 leaves white as it is. Where w is 0 (strength 0, for one) the pixel passes
   bit for bit. Alpha passes through. Work item (x, y) is pixel (x, y) of the window. */

__kernel void Sepia(SOURCE(source), OUTPUT(output), float4 tint,
                    float strength, float falloff, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float luma = rec709Luma(pixel.xyz);
    const float weight = strength * (1.0f - falloff * clamp(luma, 0.0f, 1.0f));
    const float3 blended = mix(pixel.xyz, tint.xyz * luma, weight);
    writePixel(output, x, y, (float4)(weight == 0.0f ? pixel.xyz : blended, pixel.w));
}
