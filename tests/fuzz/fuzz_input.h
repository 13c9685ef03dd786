// Reads the values a fuzzer's input stands for, front to back; past its end every value is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vekt::fuzzing {

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t byte();
    bool flag() { return (byte() & 1) != 0; }
    // One of `count` choices; 0 when there are none.
    std::size_t choice(std::size_t count) { return count == 0 ? 0 : byte() % count; }
    // An int in [low, high].
    int between(int low, int high);
    std::int32_t anyInt();
    // Any double the bits can make: infinities and NaN included.
    double anyDouble();

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

}  // namespace vekt::fuzzing
