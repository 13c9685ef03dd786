/*
 * Mounts a tmpfs of the requested size inside a scratch folder, or records why it could not. That
 * reason also tells the destructor whether there is anything to unmount.
 */
#include "tests/cli/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vekt::testing {

SmallDisk::SmallDisk(std::size_t bytes) : mountPoint_(folder_ / "disk")
{
    std::filesystem::create_directory(mountPoint_);
    if (geteuid() != 0) {
        whyNot_ = "mounting a small tmpfs to fill needs root";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = std::string("cannot mount a small tmpfs to fill: ") + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk()
{
    // This runs before folder_ is destroyed, so the mount is detached first.
    if (whyNot_.empty()) umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace vekt::testing
