// Plain-text tables for the terminal: columns padded to their widest cell.
#pragma once

#include <string>
#include <vector>

namespace vekt::cli {

using TableRow = std::vector<std::string>;

// Each row on a line of its own, indented by `indent` spaces, without trailing spaces.
std::string formatTable(const std::vector<TableRow>& rows, int indent = 0);

}  // namespace vekt::cli
