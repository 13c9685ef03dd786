#include "image_files/partial_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "image_files/file_error.h"

namespace vekt::image_files {

namespace {

constexpr std::size_t kLongestName = 255;  // bytes in one file name, as Linux file systems allow
constexpr const char* kSuffix = ".vekt-partial";

// The temporary files being written, so that a signal that ends the program can remove them.
// The handler may only read what is already there: fixed slots, each published whole before it
// is marked ready.
enum SlotState : int { kFree, kFilling, kReady };

struct PendingSlot {
    std::atomic<int> state{kFree};
    // The thread creating the slot's file, while it does; 0 otherwise.
    std::atomic<pid_t> creator{0};
    char path[PATH_MAX];
};

constexpr int kSlots = 64;
std::array<PendingSlot, kSlots> pendingSlots;
std::mutex slotMutex;
std::condition_variable slotFreed;
std::atomic<unsigned long> nextAttempt{0};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

// A signal may come while another thread is between naming its file in a slot and creating it.
// Such a thread marks the slot as its own first and then looks at `ending`: either it sees the
// signal has come and makes no file, or the handler sees the mark and waits until its file
// exists, to remove it with the others. Threads are told apart by their ids, not by
// thread-local variables: in the image-file module, loaded at run time, a thread's first
// thread-local access may allocate, which a handler that interrupted malloc must never do.
std::atomic<bool> ending{false};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the creators");

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kEndingSignalCount = std::size(kEndingSignals);
std::array<struct sigaction, kEndingSignalCount> actionsBefore{};

struct sigaction& actionBefore(int signal)
{
    const auto* at = std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signal);
    return actionsBefore[static_cast<std::size_t>(at - std::begin(kEndingSignals))];
}

// The thread in the handler, to tell it entered again from a handler it called.
std::atomic<pid_t> handlingThread{0};

// The signal's default action, at once: the end of the program.
[[noreturn]] void endBy(int signal)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);
    _exit(128 + signal);
}

extern "C" void removePendingAndExit(int signal)
{
    // Entered again through a handler that put this one back: the others have had their turn.
    const pid_t here = gettid();
    if (handlingThread.load() == here) endBy(signal);
    handlingThread.store(here);
    ending.store(true);
    // Not for the thread the signal came to, if it was creating: it makes no file now.
    for (const PendingSlot& slot : pendingSlots) {
        for (pid_t creator = slot.creator.load(); creator != 0 && creator != here;
             creator = slot.creator.load()) {
            const timespec moment{0, 100'000};
            nanosleep(&moment, nullptr);
        }
    }
    for (PendingSlot& slot : pendingSlots) {
        if (slot.state.load() == kReady) unlink(slot.path);
    }
    // What the signal did before, at once: the default, or the handler of another copy of this
    // code (the image-file module has one), which then removes its own pending files in turn.
    sigaction(signal, &actionBefore(signal), nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);
    // A handler that returns has not ended the program: LLVM's (which an OpenCL compiler puts
    // on SIGQUIT) takes it for a fault that comes again, and only puts back the handler it
    // found. That one gets the signal too, and then the default ends the program.
    raise(signal);
    endBy(signal);
}

}  // namespace

void removePartialFilesOnSignals()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        sigset_t ignored;
        sigemptyset(&ignored);
        for (const int signal : kEndingSignals) {
            struct sigaction& current = actionBefore(signal);
            current.sa_handler = SIG_DFL;
            if (sigaction(signal, nullptr, &current) != 0) continue;
            if (current.sa_handler == SIG_IGN) {
                sigaddset(&ignored, signal);
                continue;
            }
            struct sigaction handler {};
            handler.sa_handler = removePendingAndExit;
            sigemptyset(&handler.sa_mask);
            sigaction(signal, &handler, nullptr);
        }
        // Libraries loaded later (an OpenCL compiler, say) may put handlers of their own on
        // these; blocked in every thread, they never reach one.
        pthread_sigmask(SIG_BLOCK, &ignored, nullptr);
    });
}

namespace {

int claimSlot()
{
    std::unique_lock lock(slotMutex);
    for (;;) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (pendingSlots[slot].state.load() == kFree) {
                pendingSlots[slot].state = kFilling;
                return slot;
            }
        }
        slotFreed.wait(lock);
    }
}

void releaseSlot(int slot)
{
    {
        const std::lock_guard lock(slotMutex);
        pendingSlots[slot].state = kFree;
    }
    slotFreed.notify_one();
}

std::string failure(const std::filesystem::path& target, int error)
{
    return "cannot write " + target.string() + ": " + std::strerror(error);
}

}  // namespace

const std::string& thisMachine()
{
    static const std::string machine = [] {
        constexpr std::size_t kLongestHost = 32;
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        std::string name;
        for (const char* c = host; *c != '\0' && *c != '.' && name.size() < kLongestHost; ++c) {
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                               (*c >= '0' && *c <= '9') || *c == '-' || *c == '_';
            name += plain ? *c : '_';
        }
        if (name.empty()) name = "unknown";
        std::string boot;
        std::ifstream id("/proc/sys/kernel/random/boot_id");
        for (char c; boot.size() < 8 && id.get(c);) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) boot += c;
        }
        if (boot.size() < 8) boot = "00000000";
        return name + "~" + boot;
    }();
    return machine;
}

std::filesystem::path partialFileName(const std::filesystem::path& target, long pid,
                                      unsigned long n, const std::string& machine)
{
    const std::string tail =
        "." + machine + "." + std::to_string(pid) + "-" + std::to_string(n) + kSuffix;
    std::string name = target.filename().string();
    const std::size_t room = kLongestName - 1 - tail.size();
    if (name.size() > room) {
        std::size_t cut = room;
        // Never half a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + tail;
}

PartialFile::PartialFile(std::filesystem::path target) : target_(std::move(target))
{
    removePartialFilesOnSignals();
    for (;;) {
        temporary_ = target_.parent_path() / partialFileName(target_, getpid(), nextAttempt++);
        if (temporary_.native().size() >= PATH_MAX) {
            throw FileError("cannot write " + target_.string() + ": the path is too long");
        }
        slot_ = claimSlot();
        std::strcpy(pendingSlots[slot_].path, temporary_.c_str());
        pendingSlots[slot_].creator.store(gettid());
        // The program is ending on a signal: no new file, and nothing more to do.
        if (ending.load()) {
            pendingSlots[slot_].creator.store(0);
            for (;;) pause();
        }
        pendingSlots[slot_].state = kReady;
        descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        pendingSlots[slot_].creator.store(0);
        if (descriptor_ >= 0) return;
        const int error = errno;
        releaseSlot(slot_);
        slot_ = -1;
        if (error != EEXIST) throw FileError(failure(target_, error));
    }
}

PartialFile::~PartialFile()
{
    if (descriptor_ >= 0) close(descriptor_);
    if (!committed_) unlink(temporary_.c_str());
    if (slot_ >= 0) releaseSlot(slot_);
}

void PartialFile::write(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that makes no progress has hit the end of the room there is.
        if (written <= 0) throw FileError(failure(target_, written < 0 ? errno : ENOSPC));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void PartialFile::writeAt(std::span<const std::byte> bytes, std::uint64_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw FileError(failure(target_, written < 0 ? errno : ENOSPC));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

void PartialFile::commit()
{
    if (fsync(descriptor_) != 0) throw FileError(failure(target_, errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) throw FileError(failure(target_, errno));
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw FileError(failure(target_, errno));
    }
    committed_ = true;
    // The rename itself is on disk only once the folder is.
    const std::filesystem::path folder =
        target_.parent_path().empty() ? "." : target_.parent_path();
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) return;
    const bool synced = fsync(folderDescriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    close(folderDescriptor);
    if (!synced) throw FileError(failure(target_, error));
}

}  // namespace vekt::image_files
