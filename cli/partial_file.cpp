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

#include "cli/file_error.h"

namespace vekt::cli {

namespace {

// The temporary file being written, so that a signal that ends the program can remove it. The
// program writes one file at a time.
char pendingPath[4096];
std::atomic<bool> pending{false};

extern "C" void removePendingAndExit(int signal)
{
    if (pending.load()) unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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

// ".<target's name>.<pid>-<attempt>.vekt-partial", the target's name cut to keep within the
// longest name a folder entry may have.
std::filesystem::path temporaryBeside(const std::filesystem::path& target, int attempt)
{
    const std::string suffix =
        "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + kPartialFileSuffix;
    std::string name = target.filename().string();
    if (1 + name.size() + suffix.size() > kLongestFileName) {
        name.resize(kLongestFileName - 1 - suffix.size());
        // Not in the middle of a UTF-8 character: a last character left incomplete goes.
        std::size_t start = name.size();
        while (start > 0 && (static_cast<unsigned char>(name[start - 1]) & 0xc0) == 0x80) --start;
        if (start > 0 && (static_cast<unsigned char>(name[start - 1]) & 0x80) != 0) {
            const unsigned char lead = static_cast<unsigned char>(name[start - 1]);
            const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
            if (name.size() - (start - 1) < length) name.resize(start - 1);
        }
    }
    return target.parent_path() / ("." + name + suffix);
}

}  // namespace

PartialFile::PartialFile(std::filesystem::path target) : target_(std::move(target))
{
    removePendingOnSignals();
    for (int attempt = 0;; ++attempt) {
        temporary_ = temporaryBeside(target_, attempt);
        if (temporary_.string().size() >= sizeof pendingPath) {
            throw FileError("cannot write " + target_.string() + ": the path is too long");
        }
        const int descriptor =
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            std::strcpy(pendingPath, temporary_.c_str());
            pending = true;
            return;
        }
        if (errno != EEXIST) {
            throw FileError("cannot write " + target_.string() + ": " + std::strerror(errno));
        }
    }
}

PartialFile::~PartialFile()
{
    if (committed_) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    pending = false;
}

void PartialFile::commit()
{
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) throw FileError("cannot write " + target_.string() + ": " + error.message());
    committed_ = true;
    pending = false;
}

}  // namespace vekt::cli
