// Temporary files that a killed render left beside the frames it was writing. A render removes
// those of the frames it is about to write before it starts.
#pragma once

#include <filesystem>
#include <vector>

namespace vekt::cli {

// Removes every temporary file of a PartialFile for one of `targets` whose maker is gone: no
// process has its process id, or the one that has it started after the file was last written
// and so cannot have made it. Files of a process that may still be writing them, files of
// other users and anything not named as ours are left alone. Returns the files removed.
std::vector<std::filesystem::path>
removeStalePartials(const std::vector<std::filesystem::path>& targets);

}  // namespace vekt::cli
