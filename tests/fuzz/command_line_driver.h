// Drives vekt-render's reading of what a user hands it with everything taken from a fuzzer's
// input: an image file of any format it reads, malformed as the input makes it, and the texts
// of --frames, --size, -i/-o frame patterns and --set values. Then it checks what must hold
// whatever the input.
//
// The input: one byte choosing the file's format, one byte giving the length of the text that
// follows (its lines are the option values, in the order above, the --set lines last), then
// the file's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the input broke: every failure one of the program's own errors, naming the file
// or the option; every image read within the size limit and written again (8 and 16 bits read
// back from PNG as they were); every frame range,
// size and pattern read within its limits. Empty when all held.
std::vector<std::string> driveCommandLine(std::span<const std::uint8_t> input);

// The formats the first byte chooses from, by extension.
const std::vector<std::string>& fuzzedFormats();

}  // namespace vekt::fuzzing
