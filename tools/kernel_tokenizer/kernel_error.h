// The reason a kernel file cannot be stored as token tables, with the line it is reported at.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vekt::kernel_tokenizer {

class KernelError : public std::runtime_error {
public:
    KernelError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}

    int line() const noexcept { return line_; }

private:
    int line_;
};

// "<file>:<line>: error: <what>", the form compilers use, so editors can jump to the line.
inline std::string formatKernelError(std::string_view file, const KernelError& error)
{
    return std::string(file) + ":" + std::to_string(error.line()) + ": error: " + error.what();
}

}  // namespace vekt::kernel_tokenizer
