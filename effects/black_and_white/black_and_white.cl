/* Black and White: the Rec. 709 luma Y = 0.2126 R + 0.7152 G + 0.0722 B of each pixel, mixed
   with the source by the blend amount, out = c + blend * (Y - c) for each colour channel c; so
   blend 1 gives the grey image and blend 0 the source. Alpha passes through. Work item (x, y)
   is pixel (x, y) of the window. */

__kernel void BlackAndWhite(SOURCE(source), OUTPUT(output),
                            float blend, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float4 pixel = readPixel(source, x, y);
    const float luma = rec709Luma(pixel.xyz);
    writePixel(output, x, y, (float4)(mix(pixel.xyz, (float3)(luma), blend), pixel.w));
}
