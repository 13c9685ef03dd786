// Drives the reading of a run manifest, the file a farm's renders record themselves in beside
// their frames, with the manifest's bytes taken from a fuzzer's input: whatever the bytes, a
// render either records its run (when they tell of the same render, or of none) or is refused
// with one of the program's own errors, and what it records reads back with its frames.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the input broke; empty when all held.
std::vector<std::string> driveManifest(std::span<const std::uint8_t> input);

}  // namespace vekt::fuzzing
