/* Linear Wipe: a straight edge sweeps across the window, leaving SourceTo behind it and
   SourceFrom ahead of it. With x scaled by the pixel aspect ratio, along = normalX * x * aspect
   + normalY * y grows in the direction of travel; a pixel lies on the trailing edge where
   along + trailingOffset = 0 and on the leading edge where along + leadingOffset = 0. Behind
   the trailing edge it shows SourceTo, beyond the leading edge SourceFrom, and across the band
   between the two lines it mixes them, alpha with the colours, by the smoothstep
   3p^2 - 2p^3 of its place p in the band (0 at the leading edge, 1 at the trailing one).
   A transition of 0 or less shows SourceFrom alone and one of 1 or more SourceTo alone,
   each sample copied from its source. Of the host's further arguments the kernel needs only
   the normal and the two offsets. Work item (x, y) is pixel (x, y) of the window. */

__kernel void LinearWipe(SOURCE(from), SOURCE(to),
                         OUTPUT(output), float transition, float angle,
                         float feather, int width, int height, float aspect, float minFeather,
                         float bandWidth, float leadingTravel, int startX, int startY,
                         float normalX, float normalY, float trailingOffset, float leadingOffset)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float along = normalX * ((float)x * aspect) + normalY * (float)y;
    const float inBand = -(along + leadingOffset) / (trailingOffset - leadingOffset);
    const float place = transition >= 1.0f ? 1.0f : (transition > 0.0f ? inBand : 0.0f);
    float4 colour;
    if (place >= 1.0f) {
        colour = readPixel(to, x, y);
    } else if (!(place > 0.0f)) {
        colour = readPixel(from, x, y);
    } else {
        const float weight = place * place * (3.0f - 2.0f * place);
        colour = mix(readPixel(from, x, y), readPixel(to, x, y),
                     weight);
    }
    writePixel(output, x, y, colour);
}
