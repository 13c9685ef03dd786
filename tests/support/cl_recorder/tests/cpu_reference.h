// What the test kernels compute, worked out on the CPU.
#pragma once

#include <cstddef>
#include <vector>

namespace vekt::testing {

std::vector<float> scaledOnCpu(const std::vector<float>& input, std::size_t groupSize,
    float gain, float bias);

// RGBA8 pixels: inverted from (offsetX, offsetY) on, `initialTarget` elsewhere.
std::vector<unsigned char> invertedOnCpu(const std::vector<unsigned char>& source,
    const std::vector<unsigned char>& initialTarget, std::size_t width, std::size_t offsetX,
    std::size_t offsetY);

}  // namespace vekt::testing
