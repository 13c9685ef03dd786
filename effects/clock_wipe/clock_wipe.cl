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
   makes of the band's trailing side. A pixel exactly on an edge of the band counts as behind
   it. Work item (x, y) is pixel (x, y) of the window. */

/* Whether a hand at `edge` degrees has reached `direction`, whose angle runs clockwise from up
   in [0, 360): whether that angle is at most `edge`. Only the band needs a pixel's angle
   itself; everywhere else this comparison decides, without an arc tangent. The right half of
   the circle, angles below 180, comes first; within one half, the sign of the cross product
   with the edge's direction orders the two. The centre, which has no direction, is at 0, as
   atan2pi(0, 0) is. */
bool reached(float2 direction, float edge)
{
    if (!(edge > 0.0f)) return false;
    if (edge >= 360.0f) return true;
    const bool rightHalf = direction.x > 0.0f || (direction.x == 0.0f && direction.y >= 0.0f);
    if (rightHalf != edge < 180.0f) return rightHalf;
    return direction.y * sinpi(edge / 180.0f) >= direction.x * cospi(edge / 180.0f);
}

__kernel void ClockWipe(SOURCE(from), SOURCE(to),
                        OUTPUT(output), float transition, int direction,
                        float featherAngle, int width, int height, float aspect)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    const float across = ((float)x - 0.5f * (float)(width - 1)) * aspect;
    const float up = (float)y - 0.5f * (float)(height - 1);
    const float2 turned = (float2)(direction == 1 ? -across : across, up);
    const float feather = fmax(featherAngle, 0.0f);
    const float hand = transition * (360.0f + feather);
    float4 colour;
    if (transition >= 1.0f || reached(turned, hand - feather)) {
        colour = readPixel(to, x, y);
    } else if (!reached(turned, hand)) {
        colour = readPixel(from, x, y);
    } else {
        const float degrees = 180.0f * atan2pi(turned.x, turned.y);
        const float angle = degrees < 0.0f ? degrees + 360.0f : degrees;
        /* The comparisons and the arc tangent round differently: keep p inside the band. */
        const float place = clamp((hand - angle) / feather, 0.0f, 1.0f);
        const float weight = place * place * (3.0f - 2.0f * place);
        colour = mix(readPixel(from, x, y), readPixel(to, x, y),
                     weight);
    }
    writePixel(output, x, y, colour);
}
