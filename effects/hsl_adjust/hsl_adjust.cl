/* HSL Adjust in the hexcone HSL model: hue H (in turns), saturation S and lightness
   L = (max + min) / 2, with S = (max - min) / (1 - |2 L - 1|) and S = 0, hue 0, for greys. The hue
   turns by the amount (1 is a full turn), H' = H + amount mod 1; S' = clamp(S * saturation, 0, 1)
   and L' = clamp(L * luminance, 0, 1). Back to RGB with the hexcone written without sectors:
   channel n of (0, 8, 4) is L' - a * clamp(min(k - 3, 9 - k), -1, 1), k = (n + 12 H') mod 12,
   a = S' * min(L', 1 - L'); greys stay grey under any hue. Alpha passes through.
   Scaling saturation or lightness needs the model's domain, so then the colour channels are
   clamped to [0, 1] first. A turn of the hue alone needs no clamp: it keeps each pixel's max and
   min, a = (max - min) / 2, so float values outside [0, 1] keep their range. No turn at all (the
   defaults, or a whole turn) gives back the source exactly.
   Work item (x, y) adjusts the eight pixels of the window's row y from column 8 x on, those of
   them inside the window, eight wide; work items past a row's last pixel have nothing to do. */

/* One channel of the hexcone, from its k before the mod. k lies in [0, 20], so one exact
   subtraction does what fmod(k, 12) does, without the runtime's costly out-of-line fmod. */
float8 hexconeChannel(float8 turned, float8 lightness, float8 amplitude)
{
    const float8 k = select(turned, turned - 12.0f, isgreaterequal(turned, 12.0f));
    return lightness - amplitude * clamp(fmin(k - 3.0f, 9.0f - k), -1.0f, 1.0f);
}

__kernel void HslAdjust(SOURCE(source), OUTPUT(output),
                        float hueShift, float saturationFactor, float luminanceFactor,
                        int width, int height)
{
    const int end = eightPixelsEnd(width, height, IMAGE(output));
    if (end == 0) return;
    const int x = 8 * get_global_id(0);
    const int y = get_global_id(1);
    /* Past the window's edge the reads clamp to the image, and those lanes are not written. */
    const EightPixels pixels = readEight(IMAGE(source), x, y);
    const bool hueOnly = saturationFactor == 1.0f && luminanceFactor == 1.0f;
    const float turn = hueShift - floor(hueShift);
    if (hueOnly && turn == 0.0f) {
        writeEight(IMAGE(output), x, y, end, pixels);
        return;
    }
    const float8 r = hueOnly ? pixels.red : clamp(pixels.red, 0.0f, 1.0f);
    const float8 g = hueOnly ? pixels.green : clamp(pixels.green, 0.0f, 1.0f);
    const float8 b = hueOnly ? pixels.blue : clamp(pixels.blue, 0.0f, 1.0f);
    const float8 hi = fmax(fmax(r, g), b);
    const float8 lo = fmin(fmin(r, g), b);
    const float8 chroma = hi - lo;
    const float8 sum = hi + lo;
    const int8 coloured = chroma > 0.0f;
    const float8 inverseChroma = select((float8)(0.0f), 1.0f / chroma, coloured);
    const float8 sixths = select(select((r - g) * inverseChroma + 4.0f,
                                        (b - r) * inverseChroma + 2.0f, hi == g),
                                 (g - b) * inverseChroma, hi == r);
    const float8 turns = sixths / 6.0f + hueShift;
    const float8 hue = turns - floor(turns);
    float8 lightness = 0.5f * sum;
    float8 amplitude = 0.5f * chroma;
    if (!hueOnly) {
        const float8 saturation =
            select((float8)(0.0f), chroma / fmin(sum, 2.0f - sum), coloured);
        lightness = clamp(lightness * luminanceFactor, 0.0f, 1.0f);
        amplitude =
            clamp(saturation * saturationFactor, 0.0f, 1.0f) * fmin(lightness, 1.0f - lightness);
    }
    EightPixels adjusted = pixels;
    adjusted.red = hexconeChannel(12.0f * hue, lightness, amplitude);
    adjusted.green = hexconeChannel(8.0f + 12.0f * hue, lightness, amplitude);
    adjusted.blue = hexconeChannel(4.0f + 12.0f * hue, lightness, amplitude);
    writeEight(IMAGE(output), x, y, end, adjusted);
}
