// Numbers a kernel's tokens the way they are stored: distinct tokens numbered 1, 2, ... in order
// of first appearance, and the kernel as a list of one-byte token numbers.
#pragma once

#include "tools/kernel_tokenizer/tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vekt::kernel_tokenizer {

// A token number is one byte and 0 is never used.
inline constexpr std::size_t maxDistinctTokens = 255;

struct TokenTables {
    std::vector<std::string> dictionary;  // token number n is dictionary[n - 1]
    std::vector<std::uint8_t> indices;
};

// Throws KernelError when there are no tokens or more than maxDistinctTokens distinct ones,
// naming the line of the first token that does not fit.
TokenTables makeTokenTables(const std::vector<Token>& tokens);

}  // namespace vekt::kernel_tokenizer
