// The whole run of vekt-kernel-tokenizer: kernel file in, generated C++ file out.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace vekt::kernel_tokenizer {

// Returns the process exit status. On failure it reports one line to errors and removes any
// output left from an earlier run, so a build never compiles tables of an older kernel.
int runTokenizer(const std::filesystem::path& kernelFile, const std::filesystem::path& outputFile,
                 std::string_view cppNamespace, std::ostream& errors);

}  // namespace vekt::kernel_tokenizer
