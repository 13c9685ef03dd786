// An effect's OpenCL C source, kept as a dictionary of distinct tokens and a list of one-byte
// token numbers, and the rule that joins them back into source text for the host to build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vekt {

struct KernelSource {
    // tokenCount + 1 entries: entry 0 is never referenced and stays null; entries 1 to
    // tokenCount are filled when the library loads.
    const char* const* tokens;
    std::size_t tokenCount;
    // The source as token numbers, each from 1 to tokenCount, numbered by first appearance.
    const std::uint8_t* indices;
    std::size_t indexCount;
};

// The source text: every token followed by one separator, a line break after every tenth
// token and a space after the others. Built anew for each program build.
std::string buildKernelSource(const KernelSource& source);

}  // namespace vekt
