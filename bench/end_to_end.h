// End to end: a 100-frame 1920 x 1080 sequence of 8-bit files through Invert, timed as the real
// vekt-render process, and again in a driver that does what vekt-render does per frame (read,
// render, write) through the host library, with the host's upload and download counted apart.
#pragma once

namespace vekt::bench {

void registerEndToEndBenchmarks();

}  // namespace vekt::bench
