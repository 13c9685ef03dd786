// Drives what the preview's server reads from a request with everything taken from a fuzzer's
// input: the guard every request passes (its method, path and headers), the JSON of a render
// request, a frame= value and the text of an error. Then it checks what must hold whatever the
// input.
//
// The input: four parts, each ended by a NUL byte (the last may run to the end): the request
// line and header lines ("GET /api/session" then "Name: value" lines), the JSON body, the
// frame= text, and an error message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the input broke: a request refused with a status and message of its own, and
// refused whenever it has two Host headers, a chunked body, a body larger than allowed or an
// Origin of another site; a render request either refused with one of the preview's errors or
// read with its frame within the frame numbers and its texts within their limits; a frame=
// value read only when it is plainly written whole number within the limits; every error's
// JSON written whatever bytes it holds. Empty when all held.
std::vector<std::string> drivePreviewRequest(std::span<const std::uint8_t> input);

}  // namespace vekt::fuzzing
