// The largest render window the host backs with images, which is also the largest image a
// program on this host reads, renders or writes.
#pragma once

namespace vekt::host {

inline constexpr long long kLargestWindowSide = 16384;
inline constexpr long long kLargestWindowPixels = 16384LL * 8192LL;

}  // namespace vekt::host
