/* Sharpen: an unsharp mask over a Gaussian of sigma 1 pixel, 7 taps (radius 3) across and 7
   down, with weights exp(-t^2 / 2) normalised over the taps:
   out = source + amount * (source - blurred) for red, green and blue; alpha passes through.
   The radius is fixed in pixels and edges clamp to the window. Amount 0 writes the source pixel
   untouched. Results are not clamped: normalised images clamp as they store them. */

enum { kRadius = 3, kChunk = 24, kTileSide = kChunk + 2 * kRadius };

float4 weightedTaps(__local const float4* centre, int stride)
{
    return 0.399050280f * centre[0] + 0.242036229f * (centre[-stride] + centre[stride]) +
           0.0540055826f * (centre[-2 * stride] + centre[2 * stride]) +
           0.00443304818f * (centre[-3 * stride] + centre[3 * stride]);
}

float4 filteredPixel(float4 source, float4 blurred, float amount)
{
    const float3 sharpened = source.xyz + amount * (source.xyz - blurred.xyz);
    return amount == 0.0f ? source : (float4)(sharpened, source.w);
}

__kernel void Sharpen(SOURCE(source), OUTPUT(output), float amount,
                      int width, int height)
{
    __local float4 tile[kTileSide * kTileSide];
    __local float4 columns[kChunk * kTileSide];
    filterWithGaussian(IMAGE(source), IMAGE(output), amount, width, height, kRadius, kChunk, tile, columns);
}
