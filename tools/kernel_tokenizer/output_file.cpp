/*
 * Writes the content to a sibling named by appending ".tmp", so the rename stays within one
 * directory, and throws if either step fails.
 */
#include "tools/kernel_tokenizer/output_file.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vekt::kernel_tokenizer {

void replaceFile(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing flushes the buffer, so a failed open, write or flush shows in the one test
        // below.
        out.close();
        if (out.fail()) {
            // The error_code overload keeps a failed cleanup from replacing the exception thrown
            // next.
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write '" + temporary.string() + "'");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("cannot rename '" + temporary.string() + "' to '" + path.string() +
                                 "': " + error.message());
    }
}

}  // namespace vekt::kernel_tokenizer
