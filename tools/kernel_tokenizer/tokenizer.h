// Splits OpenCL C source into the tokens a kernel is stored as. Block comments are dropped;
// anything whose meaning would not survive being stored as separate tokens is rejected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vekt::kernel_tokenizer {

struct Token {
    std::string text;
    int line;  // where the token starts, counting from 1

    bool operator==(const Token&) const = default;
};

// Throws KernelError for preprocessor directives, any other '#', line comments, unterminated
// block comments or literals, literals holding white space and characters OpenCL C lacks.
std::vector<Token> tokenize(std::string_view source);

}  // namespace vekt::kernel_tokenizer
