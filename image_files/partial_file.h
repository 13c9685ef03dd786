// A file written beside its final name and renamed into place once complete and on disk, so
// that a failed or interrupted write never leaves a partial file under that name.
//
// The file beside the target is named ".<target name>.<machine>.<pid>-<n>.vekt-partial" (the
// target's name cut to keep the whole within 255 bytes), so that one left by a killed process
// can be told from anything else and removed, on shared storage by the machine that made it.
// Several may be written at once, from any threads; a signal that ends the program removes every
// one still pending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vekt::image_files {

// What the temporary files' names end in: ".<target's name>.<machine>.<pid>-<n>.vekt-partial".
inline constexpr const char* kPartialFileSuffix = ".vekt-partial";
// The longest name of a folder entry; longer targets' names are cut to fit.
inline constexpr std::size_t kLongestFileName = 255;

class PartialFile {
public:
    // Creates the temporary file; throws FileError naming `target` when it cannot.
    explicit PartialFile(std::filesystem::path target);
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PartialFile();

    const std::filesystem::path& path() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }

    // Appends to the temporary file; throws FileError naming the target and the reason (a full
    // disk, say) unless every byte was written.
    void write(std::span<const std::byte> bytes);
    // Writes at `offset` of the temporary file, as an encoder streaming into it does when it
    // goes back to fill in a table; throws as write does.
    void writeAt(std::span<const std::byte> bytes, std::uint64_t offset);
    // Puts the file on disk, renames it to the target, replacing any file there, and puts the
    // rename on disk; throws FileError naming the target and the reason.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Makes the signals that end the program remove every pending file first, except those
// ignored when it started (as under nohup), which stay ignored for good: they are blocked, so
// that no handler a library puts on them later can end the program. Called first thing in
// main, before any thread starts; a PartialFile calls it too.
void removePartialFilesOnSignals();

// This machine as partial files name it, "<host>~<boot>": its host name up to the first dot
// (letters, digits, '-' and '_' only, at most 32 of them) and the first 8 hex digits of the
// kernel's boot id, which changes with every start, so that a process id is told apart from the
// same id on another machine, or on this one before it restarted.
const std::string& thisMachine();

// The name of the file a PartialFile writes beside `target` as attempt `n` of process `pid` on
// `machine`.
std::filesystem::path partialFileName(const std::filesystem::path& target, long pid,
                                      unsigned long n, const std::string& machine = thisMachine());

}  // namespace vekt::image_files
