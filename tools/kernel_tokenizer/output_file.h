// Replaces a file so that readers only ever see either the old content or all of the new one.
#pragma once

#include <filesystem>
#include <string_view>

namespace vekt::kernel_tokenizer {

// Writes content to a temporary file beside path and renames it over path. Throws
// std::runtime_error (leaving path untouched and no temporary file) when that fails.
void replaceFile(const std::filesystem::path& path, std::string_view content);

}  // namespace vekt::kernel_tokenizer
