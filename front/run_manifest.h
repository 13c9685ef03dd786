// A record beside a render's outputs of the render that writes them (the program, the effect,
// its inputs and settings, and the frames), so that a second job writing the same names with
// other settings is refused instead of mixing its frames with the first's.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vekt::front {

// What makes a render's pixels, as "key: value" lines in order: "effect", "input", "set"...
using RunDescription = std::vector<std::pair<std::string, std::string>>;

// The manifest of an output: "out.####.exr.vekt-manifest" beside "out.####.exr" (the sequence
// named with '#' however it was written, so that "out.%04d.exr" finds the same one).
std::filesystem::path manifestOf(const std::filesystem::path& output);

// Records in the manifest that `frames` are rendered as `run` describes. When the manifest
// tells of another render (other settings, effect, inputs or program), throws UsageError
// naming both, unless `replace`, which then makes the manifest this render's (the frames the
// same render recorded are kept either way). The manifest is
// locked while it is read and written, so that the tasks of one job may record at once.
// Throws FileError when it cannot be read or written.
void recordRun(const std::filesystem::path& manifest, const RunDescription& run,
               const std::vector<int>& frames, bool replace);

}  // namespace vekt::front
