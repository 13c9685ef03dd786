/*
 * Works out with plain loops the results the device is expected to match.
 */
#include "tests/support/cl_recorder/tests/cpu_reference.h"

namespace vekt::testing {

std::vector<float> scaledOnCpu(const std::vector<float>& input, std::size_t groupSize,
    float gain, float bias)
{
    std::vector<float> output(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::size_t groupStart = i - i % groupSize;
        // The neighbour wraps round within its group: with groups of 16, item 15 reads item 0 and
        // item 16 reads item 17. The input length must be a multiple of groupSize, or the last
        // group would read past the end.
        const std::size_t neighbour = groupStart + (i + 1 - groupStart) % groupSize;
        output[i] = input[neighbour] * gain + bias;
    }
    return output;
}

std::vector<unsigned char> invertedOnCpu(const std::vector<unsigned char>& source,
    const std::vector<unsigned char>& initialTarget, std::size_t width, std::size_t offsetX,
    std::size_t offsetY)
{
    constexpr std::size_t channels = 4;
    std::vector<unsigned char> target = initialTarget;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::size_t pixel = i / channels;
        // With width 8, byte 77 belongs to pixel 19, at column 3, row 2.
        if (pixel % width >= offsetX && pixel / width >= offsetY) {
            target[i] = static_cast<unsigned char>(255 - source[i]);
        }
    }
    return target;
}

}  // namespace vekt::testing
