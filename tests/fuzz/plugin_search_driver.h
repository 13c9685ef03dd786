// Drives the plug-in search over a tree of folders, links and files that fuzzed bytes build,
// and checks what the search must always hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vekt::fuzzing {

// The rules the search broke on this input; empty when it kept them all. `found`, when given,
// receives how many bundles the search found.
std::vector<std::string> driveSearch(std::span<const std::uint8_t> data, std::size_t* found = nullptr);

}  // namespace vekt::fuzzing
