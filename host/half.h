// IEEE 754 half precision, for the pixels of half-float images.
#pragma once

#include <cstdint>

namespace vekt::host {

std::uint16_t floatToHalf(float value);
float halfToFloat(std::uint16_t bits);

}  // namespace vekt::host
