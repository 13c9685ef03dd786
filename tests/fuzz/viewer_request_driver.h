// Drives the preview viewer's reading of what a page sends with everything taken from a
// fuzzer's input: the query of a pixel or source request (display, exposure, gamma, clipping,
// x, y) and the JSON of a render's view and of a save request. Then it checks what must hold
// whatever the input.
//
// The input: the query text up to the first newline, the JSON after it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the input broke: every refusal a BadRequest; every view accepted within its bounds
// (exposure -20 to 20 stops, gamma 0.1 to 10, a display name of at most 256 bytes); every
// coordinate from 0 to 65536; every file name accepted plain, short and an image's. Empty when
// all held.
std::vector<std::string> driveViewerRequest(std::span<const std::uint8_t> input);

}  // namespace vekt::fuzzing
