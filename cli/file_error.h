// A file that cannot be read or written; the message names it.
#pragma once

#include <stdexcept>

namespace vekt::cli {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vekt::cli
