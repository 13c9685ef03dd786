// The machine's memory-bandwidth limit for a frame's worth of bytes: a copy between two buffers
// of that size, split across every core. Bytes moved are those read plus those written.
#pragma once

#include <cstddef>
#include <memory>

namespace vekt::bench {

class MemoryCopy {
public:
    explicit MemoryCopy(std::size_t bytes);

    void run();
    std::size_t bytesMoved() const { return 2 * bytes_; }

private:
    std::size_t bytes_;
    std::unique_ptr<std::byte[]> from_;
    std::unique_ptr<std::byte[]> to_;
};

}  // namespace vekt::bench
