// Temporary files that a killed render left beside the frames it was writing. A render removes
// those of the frames it is about to write before it starts.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vekt::front {

// A partial file not written to for this long is taken to be abandoned, whichever machine
// made it: a machine cannot tell whether a process of another still runs.
inline constexpr std::chrono::hours kStalePartialAge{24};

struct RemovedPartial {
    std::filesystem::path path;
    std::string why;  // "left by process 4242 on this machine, which has ended"
};

// Removes every temporary file of a PartialFile for one of `targets` whose maker is surely
// gone: made on this machine, since it last started, by a process that has ended (no process
// has its id, or the one that has it started after the file was last written); or, made
// elsewhere (another machine on shared storage, this one before it restarted, or an older
// version that did not name the machine), not written to for kStalePartialAge. Files of a process
// that may still be writing them, files of other users and anything not named as ours are left
// alone. Returns the files removed, with why.
std::vector<RemovedPartial> removeStalePartials(const std::vector<std::filesystem::path>& targets);

}  // namespace vekt::front
