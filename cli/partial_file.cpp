#include "cli/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "cli/file_error.h"

namespace vekt::cli {

// The temporary files being written, one slot each, so that a signal that ends the program can
// remove them. Writers on several threads each hold a slot while their file is pending.
struct PendingSlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> pending{false};
    char path[4096];
};

namespace {

constexpr std::size_t kSlots = 256;
PendingSlot slots[kSlots];

extern "C" void removePendingAndExit(int signal)
{
    for (PendingSlot& slot : slots) {
        if (slot.pending.load()) unlink(slot.path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A free slot; waits for one when every slot is in use.
PendingSlot& takeSlot()
{
    for (;;) {
        for (PendingSlot& slot : slots) {
            if (!slot.taken.exchange(true)) return slot;
        }
        std::this_thread::yield();
    }
}

void removePendingOnSignals()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            std::signal(signal, removePendingAndExit);
        }
    });
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target, int attempt)
{
    const std::string name = "." + target.stem().string() + ".partial-" +
                             std::to_string(getpid()) + "-" + std::to_string(attempt) +
                             target.extension().string();
    return target.parent_path() / name;
}

}  // namespace

PartialFile::PartialFile(std::filesystem::path target) : target_(std::move(target))
{
    removePendingOnSignals();
    for (int attempt = 0;; ++attempt) {
        temporary_ = temporaryBeside(target_, attempt);
        if (temporary_.string().size() >= sizeof slots[0].path) {
            throw FileError("cannot write " + target_.string() + ": the path is too long");
        }
        // Pending before it exists, so that a signal never finds a file it does not know of.
        slot_ = &takeSlot();
        std::strcpy(slot_->path, temporary_.c_str());
        slot_->pending = true;
        const int descriptor =
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            return;
        }
        const int error = errno;
        release();
        if (error != EEXIST) {
            throw FileError("cannot write " + target_.string() + ": " + std::strerror(error));
        }
    }
}

PartialFile::~PartialFile()
{
    if (committed_) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    release();
}

void PartialFile::release()
{
    slot_->pending = false;
    slot_->taken = false;
}

void PartialFile::commit()
{
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) throw FileError("cannot write " + target_.string() + ": " + error.message());
    committed_ = true;
    release();
}

}  // namespace vekt::cli
