// A real file system of a few kilobytes, for tests of what the program does when the disk is
// full: a tmpfs mounted in a folder of its own, which needs root.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/cli/test_files.h"

namespace vekt::testing {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    // Empty when mounted; otherwise why not, for the test's skip message.
    const std::string& whyNotMounted() const { return whyNot_; }
    const std::filesystem::path& path() const { return mountPoint_; }
    std::string file(const std::string& name) const { return (mountPoint_ / name).string(); }

private:
    ScratchFolder folder_;
    std::filesystem::path mountPoint_;
    std::string whyNot_;
};

}  // namespace vekt::testing

// Skips the test with the reason when no small disk could be mounted.
#define VEKT_REQUIRE_SMALL_DISK(disk)                                                              \
    do {                                                                                           \
        if (!(disk).whyNotMounted().empty()) GTEST_SKIP() << (disk).whyNotMounted();               \
    } while (false)
