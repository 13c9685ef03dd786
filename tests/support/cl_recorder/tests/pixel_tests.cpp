// The runtime behind the recorder still does the work: outputs against the CPU's.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/cpu_reference.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

// Quarter steps times a gain and bias of few bits: every result is exact in float.
std::vector<float> quarterSteps(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Runs from -8 at index 0 through 0 at index 32, so a count of 128 covers both signs and
        // ends at 23.75.
        values[i] = static_cast<float>(i) * 0.25f - 8.0f;
    }
    return values;
}

class ScaledBufferTest : public RecorderTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ScaledBufferTest, OutputMatchesTheCpu)
{
    // Divisible by each group size under test: 4, 16 and 64 give 32, 8 and 2 groups.
    constexpr std::size_t count = 128;
    const std::size_t groupSize = GetParam();
    const std::vector<float> values = quarterSteps(count);
    const MemHandle input = cl.bufferHolding(values);
    const MemHandle output = cl.emptyBuffer(count);
    const Recording recording;

    ASSERT_EQ(plugin.scaleBuffer(cl.queue(), program.get(), input.get(), output.get(), count,
                  groupSize, 1.5f, -0.75f),
        CL_SUCCESS);

    // Exact comparison works because 1.5 and -0.75, like the inputs, have exact binary forms.
    EXPECT_EQ(cl.read(output.get(), count), scaledOnCpu(values, groupSize, 1.5f, -0.75f));
    EXPECT_EQ(enqueues(Caller::Plugin).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(GroupSizes, ScaledBufferTest, ::testing::Values(4u, 16u, 64u));

// The first pixel of the inverted region, which reaches to the far corner. On the 9 by 7 image an
// offset of (3, 2) leaves 6 by 5 pixels, and (0, 0) covers all 63.
struct ImageCase {
    std::size_t offsetX;
    std::size_t offsetY;
};

std::ostream& operator<<(std::ostream& out, const ImageCase& image)
{
    return out << "offset (" << image.offsetX << ", " << image.offsetY << ")";
}

class InvertedImageTest : public RecorderTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(InvertedImageTest, PixelsMatchTheCpu)
{
    // The sides differ so that swapped axes would change the result.
    constexpr std::size_t width = 9;
    constexpr std::size_t height = 7;
    std::vector<unsigned char> source(width * height * 4);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // 37 is odd, so the products repeat modulo 256 only after 256 steps. The image has 252
        // bytes, so no two are equal and a misplaced pixel or channel shows.
        source[i] = static_cast<unsigned char>(i * 37 % 256);
    }
    // Kept apart from target, which the call overwrites: pixels outside the region must still hold
    // 17, and the CPU version needs these starting bytes.
    const std::vector<unsigned char> initialTarget(source.size(), 17);
    std::vector<unsigned char> target = initialTarget;
    const Recording recording;

    ASSERT_EQ(plugin.invertImage(cl.queue(), program.get(), source.data(), target.data(), width,
                  height, GetParam().offsetX, GetParam().offsetY),
        CL_SUCCESS);

    EXPECT_EQ(target,
        invertedOnCpu(source, initialTarget, width, GetParam().offsetX, GetParam().offsetY));
}

INSTANTIATE_TEST_SUITE_P(Offsets, InvertedImageTest,
    ::testing::Values(ImageCase{0, 0}, ImageCase{3, 2}),
    [](const ::testing::TestParamInfo<ImageCase>& testCase) {
        // Test names allow no brackets, commas or spaces, so the printed form above cannot be
        // used. An offset of (3, 2) becomes "From3x2".
        return "From" + std::to_string(testCase.param.offsetX) + "x"
            + std::to_string(testCase.param.offsetY);
    });

}  // namespace
}  // namespace vekt::testing
