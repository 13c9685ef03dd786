/* Quick Blur: a Gaussian blur of sigma 2 pixels, 13 taps (radius 6) across and 13 down, with
   weights exp(-t^2 / 8) normalised over the taps, mixed with the source by the blend amount:
   out = source + blend * (blurred - source). All four channels blur, since alpha must soften
   with the colours it is premultiplied into. The radius is fixed in pixels, so tiles of one
   frame blur alike; edges clamp to the window. Blend 0 writes the source pixel untouched. */

enum { kRadius = 6, kChunk = 20, kTileSide = kChunk + 2 * kRadius };

float4 weightedTaps(__local const float4* centre, int stride)
{
    return 0.199675627f * centre[0] + 0.176213123f * (centre[-stride] + centre[stride]) +
           0.121109390f * (centre[-2 * stride] + centre[2 * stride]) +
           0.0648251851f * (centre[-3 * stride] + centre[3 * stride]) +
           0.0270231576f * (centre[-4 * stride] + centre[4 * stride]) +
           0.00877313479f * (centre[-5 * stride] + centre[5 * stride]) +
           0.00221819585f * (centre[-6 * stride] + centre[6 * stride]);
}

float4 filteredPixel(float4 source, float4 blurred, float blend)
{
    return blend == 0.0f ? source : source + blend * (blurred - source);
}

__kernel void QuickBlur(SOURCE(source), OUTPUT(output), float blend,
                        int width, int height)
{
    __local float4 tile[kTileSide * kTileSide];
    __local float4 columns[kChunk * kTileSide];
    filterWithGaussian(IMAGE(source), IMAGE(output), blend, width, height, kRadius, kChunk, tile, columns);
}
