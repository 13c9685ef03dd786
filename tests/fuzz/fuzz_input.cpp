/*
 * Hands out a fuzzer's bytes as numbers, lowest byte first, each read moving one shared position
 * on and giving zeros once the bytes run out.
 */
#include "tests/fuzz/fuzz_input.h"

#include <bit>
#include <cstring>

namespace vekt::fuzzing {

std::uint8_t FuzzInput::byte()
{
    return next_ < bytes_.size() ? bytes_[next_++] : 0;
}

int FuzzInput::between(int low, int high)
{
    // Subtracting in 64 bits avoids overflow. For between(-5, 5) the span is 11, so a raw 300
    // leaves 3 and gives -2.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(high) - low + 1);
    const std::uint32_t raw =
        static_cast<std::uint32_t>(byte()) | static_cast<std::uint32_t>(byte()) << 8;
    return static_cast<int>(low + static_cast<std::int64_t>(raw % span));
}

std::int32_t FuzzInput::anyInt()
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return std::bit_cast<std::int32_t>(bits);
}

double FuzzInput::anyDouble()
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return std::bit_cast<double>(bits);
}

}  // namespace vekt::fuzzing
