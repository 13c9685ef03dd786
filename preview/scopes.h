// The viewer's scopes of a frame as displayed: a histogram of each of red, green and blue, a
// luma waveform and a Rec. 709 vectorscope, counted on the server beside the render, where a
// 1080p frame takes a few milliseconds rather than the page's tens.
#pragma once

#include <cstdint>
#include <vector>

namespace vekt::preview {

inline constexpr int kHistogramLevels = 256;
inline constexpr int kWaveformColumns = 256;  // at most: one a pixel for narrower frames
inline constexpr int kWaveformLevels = 128;
inline constexpr int kVectorscopeSize = 128;

struct Scopes {
    int waveformColumns = 0;
    // The counts one after another, as the page reads them: the histograms of red, green and
    // blue (kHistogramLevels each), the waveform (kWaveformLevels rows of waveformColumns, the
    // brightest first), the vectorscope (kVectorscopeSize rows, Cr up, of Cb across).
    std::vector<std::uint32_t> counts;
};

// The scopes of 8-bit RGBA pixels, `width` by `height`, rows top to bottom.
Scopes measureScopes(const std::vector<std::uint8_t>& rgba, int width, int height);

}  // namespace vekt::preview
