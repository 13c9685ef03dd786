// A file that cannot be read or written; the message names it.
#pragma once

#include <stdexcept>

namespace vekt::image_files {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vekt::image_files
