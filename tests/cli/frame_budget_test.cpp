// The frames a pipeline reads ahead: two when there are workers for them and they are small, one
// when a frame of 1920 x 1080 8-bit RGBA or more would hold more than the read-ahead budget. The
// frames it holds to be written: one a worker while they are small, fewer as they grow, one at
// least however large.
#include <gtest/gtest.h>

#include <cstddef>

#include "front/frame_pipeline.h"

namespace vekt::testing {
namespace {

constexpr std::size_t rgba(std::size_t width, std::size_t height, std::size_t bytesPerChannel)
{
    return width * height * 4 * bytesPerChannel;
}

TEST(ReadAhead, IsBudgetedByTheBytesOfAFrame)
{
    const struct {
        int threads;
        std::size_t frameBytes;
        int ahead;
    } cases[] = {
        {8, 0, 2},                      // size unknown
        {1, 0, 1},                      // one worker
        {3, 0, 1},
        {8, rgba(1280, 720, 1), 2},     // 3.7 MB
        {8, rgba(1920, 1080, 1), 1},    // 8.3 MB
        {8, rgba(1920, 1080, 2), 1},    // half: 16.6 MB
        {8, rgba(3840, 2160, 4), 1},    // float 4K: 133 MB, still one
        {1, rgba(320, 240, 1), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(front::readAheadFor(c.threads, c.frameBytes), c.ahead)
            << c.threads << " workers, frames of " << c.frameBytes << " bytes";
    }
    // The budget holds one 1080p byte frame and not two.
    EXPECT_GE(front::kReadAheadBytes, rgba(1920, 1080, 1));
    EXPECT_LT(front::kReadAheadBytes, 2 * rgba(1920, 1080, 1));
}

TEST(FramesInFlight, AreBudgetedByTheBytesOfAFrame)
{
    const struct {
        int threads;
        std::size_t frameBytes;
        int inFlight;
    } cases[] = {
        {7, 0, 7},                      // size unknown: one a worker
        {1, 0, 1},
        {7, rgba(640, 480, 1), 7},      // 1.2 MB: one a worker
        {15, rgba(1280, 720, 1), 9},    // 3.7 MB
        {7, rgba(1920, 1080, 1), 4},    // 8.3 MB
        {2, rgba(1920, 1080, 1), 2},
        {7, rgba(1920, 1080, 2), 2},    // half: 16.6 MB
        {7, rgba(1920, 1080, 4), 1},    // float: 33 MB
        {7, rgba(3840, 2160, 4), 1},    // float 4K: 133 MB, still one
        {0, rgba(3840, 2160, 4), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(front::framesInFlightFor(c.threads, c.frameBytes), c.inFlight)
            << c.threads << " workers, frames of " << c.frameBytes << " bytes";
    }
    // Two half frames of 1080p fit, three do not.
    EXPECT_GE(front::kInFlightBytes, 2 * rgba(1920, 1080, 2));
    EXPECT_LT(front::kInFlightBytes, 3 * rgba(1920, 1080, 2));
}

}  // namespace
}  // namespace vekt::testing
