#include "tests/reliability/heap_usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's count, declared here since not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vekt::testing {

namespace {

constexpr auto kSettleTimeout = std::chrono::seconds(20);

// Whether the thread is running or about to: its state in /proc is R, or D while it waits
// for a page or a disk. A thread missing has exited, and holds nothing.
bool threadBusy(int taskDirectory, const char* tid)
{
    char path[64];
    std::strcpy(path, tid);
    std::strcat(path, "/stat");
    const int file = openat(taskDirectory, path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char stat[512];
    const ssize_t length = read(file, stat, sizeof stat - 1);
    close(file);
    if (length <= 0) return false;
    stat[length] = '\0';
    // The state follows the name in parentheses, which may itself hold a parenthesis.
    const char* nameEnd = std::strrchr(stat, ')');
    if (nameEnd == nullptr || nameEnd[1] == '\0') return false;
    const char state = nameEnd[2];
    return state == 'R' || state == 'D';
}

// Whether every thread of the process but the caller is blocked until something wakes it.
// Reads /proc through the system calls alone, so as not to touch the heap it is measuring.
bool othersAsleep()
{
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) std::abort();
    const pid_t self = gettid();
    bool asleep = true;
    alignas(dirent64) char entries[4096];
    ssize_t length = 0;
    while (asleep && (length = getdents64(tasks, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; asleep && at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == self) continue;
            asleep = !threadBusy(tasks, entry->d_name);
        }
    }
    close(tasks);
    return asleep;
}

// Under AddressSanitizer its allocator's count, otherwise the C library's.
std::size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Small blocks in the arenas and large ones mapped on their own.
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

std::optional<std::size_t> settledHeapBytesInUse()
{
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asleep on both sides of the count: a thread woken in between, say one that waited
        // for the allocator's lock while it was counted, may have been freeing.
        if (othersAsleep()) {
            const std::size_t bytes = heapBytesInUse();
            if (othersAsleep()) return bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}  // namespace vekt::testing
