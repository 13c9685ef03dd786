/*
 * Converts floats to half-precision bit patterns and back. Going down, it rounds to nearest even,
 * sends values too large to infinity and keeps NaN a NaN.
 */
#include "host/half.h"

#include <bit>
#include <cmath>

namespace vekt::host {

std::uint16_t floatToHalf(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;

    if (magnitude >= 0x7f800000u) {  // infinity or NaN
        const bool nan = magnitude > 0x7f800000u;
        return static_cast<std::uint16_t>(sign | 0x7c00u | (nan ? 0x200u : 0u));
    }
    // The bound is 65520, halfway between 65504, the largest finite half, and 65536; the tie
    // itself already goes to infinity.
    if (magnitude >= 0x477ff000u) return static_cast<std::uint16_t>(sign | 0x7c00u);  // overflow
    if (magnitude < 0x38800000u) {
        // Subnormal or zero: scale into the subnormal range and round to nearest even.
        const float scaled = std::fabs(value) * 16777216.0f;  // 2^24
        // Rounding up to 1024 gives 0x400, the smallest normal half, so that carry needs no case
        // of its own.
        return static_cast<std::uint16_t>(sign |
                                          static_cast<std::uint16_t>(std::nearbyint(scaled)));
    }
    // Normal: rebias the exponent and round the mantissa to nearest even.
    const std::uint32_t rebiased = magnitude - 0x38000000u;
    // A tie, remainder 0x1000, carries only when the kept low bit is 1: adding 0x1000 reaches
    // 0x2000, adding 0xfff stops short of it.
    const std::uint32_t rounding = 0xfffu + ((rebiased >> 13) & 1u);
    return static_cast<std::uint16_t>(sign | ((rebiased + rounding) >> 13));
}

float halfToFloat(std::uint16_t bits)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    const std::uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0) {
        const float subnormal = std::ldexp(static_cast<float>(mantissa), -24);
        return sign != 0 ? -subnormal : subnormal;
    }
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    // 112 is 127 - 15, the difference of the exponent biases: 0x3c00 has exponent 15, which
    // becomes 127, giving 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

}  // namespace vekt::host
