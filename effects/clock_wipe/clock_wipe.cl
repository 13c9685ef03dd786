/* Clock Wipe: a hand turns about the centre of the window from twelve o'clock (the top, high
   y), clockwise for direction 0 and counterclockwise for 1 (any other direction turns
   clockwise), leaving SourceTo where it has passed and SourceFrom ahead of it. Angles are
   taken with x scaled by the pixel aspect ratio, so that the hand turns evenly on screen. The
   hand sweeps from 0 to 360 + feather degrees as the transition runs from 0 to 1, so that its
   soft band, the feather angle trailing it, lies wholly off the frame at both ends; across
   the band the sources mix, alpha with the colours, by the smoothstep 3p^2 - 2p^3 of the
   pixel's place p in it (0 at the hand, 1 at the band's trailing side). A negative or NaN
   feather is a hard edge. At a transition of 0 or less no angle lies behind the hand, so every
   sample is copied from SourceFrom; one of 1 or more copies SourceTo alone, whatever rounding
   makes of the band's trailing side. Work item (x, y) is pixel (x, y) of the window. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void ClockWipe(__read_only image2d_t from, __read_only image2d_t to,
                        __write_only image2d_t output, float transition, int direction,
                        float featherAngle, int width, int height, float aspect)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height || x >= get_image_width(output) || y >= get_image_height(output))
        return;
    const int2 pixel = (int2)(x, y);
    const float across = ((float)x - 0.5f * (float)(width - 1)) * aspect;
    const float up = (float)y - 0.5f * (float)(height - 1);
    const float turned = 180.0f * atan2pi(direction == 1 ? -across : across, up);
    const float angle = turned < 0.0f ? turned + 360.0f : turned;
    const float feather = fmax(featherAngle, 0.0f);
    const float inBand = (transition * (360.0f + feather) - angle) / feather;
    const float place = transition >= 1.0f ? 1.0f : inBand;
    float4 colour;
    if (place >= 1.0f) {
        colour = read_imagef(to, pixelSampler, pixel);
    } else if (!(place > 0.0f)) {
        colour = read_imagef(from, pixelSampler, pixel);
    } else {
        const float weight = place * place * (3.0f - 2.0f * place);
        colour = mix(read_imagef(from, pixelSampler, pixel), read_imagef(to, pixelSampler, pixel),
                     weight);
    }
    write_imagef(output, pixel, colour);
}
