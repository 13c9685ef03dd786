// Writes the C++ source that defines a kernel's stored token tables as a vekt::KernelSource.
#pragma once

#include "tools/kernel_tokenizer/token_tables.h"

#include <string>
#include <string_view>

namespace vekt::kernel_tokenizer {

// Whether text names a namespace the way "vekt::invert" does: identifiers joined by "::".
bool isNamespaceName(std::string_view text);

// text, printable ASCII as every token is, as a C++ string literal with its quotes.
std::string cppStringLiteral(std::string_view text);

// A translation unit defining `extern const vekt::KernelSource kernelSource` in cppNamespace,
// which must satisfy isNamespaceName. kernelFile is only named in the header comment.
std::string emitKernelSourceCpp(const TokenTables& tables, std::string_view kernelFile,
                                std::string_view cppNamespace);

}  // namespace vekt::kernel_tokenizer
