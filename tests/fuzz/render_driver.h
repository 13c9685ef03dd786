// Drives one plug-in of the build through our host with everything a host decides taken from
// a fuzzer's input: which plug-in (by identifier on a first line of its own, such as
// "com.vekt.corvane:Invert\n", so that a kept input drives the same plug-in however many the
// build has; else by the first byte) and context, the pixel depth, the output's pixel aspect
// ratio, the images on the input clips, every parameter's value or keyframes, and for each of
// a few renders the time, the window, OpenCL on or off, the OpenCL context and the size of
// each clip's OpenCL image. Then it checks what must hold whatever the input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the input broke: every image given back once, nothing written outside an image
// or outside the window, and a GPU render failing exactly when its window is invalid or it
// lacks an image. Empty when all held.
std::vector<std::string> driveRender(std::span<const std::uint8_t> input);

// The identifier an input names on its first line, if it names one of the build's plug-ins.
std::optional<std::string> namedPlugin(std::span<const std::uint8_t> input);

}  // namespace vekt::fuzzing
