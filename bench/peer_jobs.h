// vekt-render against the programs people use for the same jobs (ffmpeg, OpenImageIO's
// oiiotool, ImageMagick), whichever are installed: 60 frames of 1920 x 1080, the same input
// files, formats and depths, each program run in turn in every round so that a drift in the
// machine's speed falls on all alike. Also vekt-render's throughput by worker count, its peak
// memory at 1920 x 1080 and 3840 x 2160, and a one-frame render and `list` against ffmpeg's
// one frame.
#pragma once

namespace vekt::bench {

void registerPeerBenchmarks();

}  // namespace vekt::bench
