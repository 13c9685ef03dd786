// Source frames whose every pixel tells which clip, which frame and which position it shows, so
// that a render taking a wrong time, clip or position shows in its output.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "host/frame_source.h"
#include "host/image.h"

namespace vekt::testing {

// Tells the clips of a render apart.
enum class ClipTag : std::uint8_t { Source = 0, From = 1, To = 2 };

// R and G: the low bytes of x and y; B: the frame number's low byte; A: bits 8 to 10 of x, of y
// and the tag. Canvas positions within (-1024, 1024) on either side of 0 are told apart.
std::array<std::uint8_t, 4> encodedPixel(ClipTag tag, int frame, int x, int y);

// An 8-bit RGBA frame over `bounds` at every whole frame from `first` to `last`, except the
// frames removed; nothing at any other time.
class EncodedFrames : public host::FrameSource {
public:
    EncodedFrames(host::Bounds bounds, int first, int last, ClipTag tag = ClipTag::Source);

    void removeFrame(int frame) { missing_.insert(frame); }

    std::shared_ptr<const host::Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;

private:
    host::Bounds bounds_;
    int first_;
    int last_;
    ClipTag tag_;
    std::set<int> missing_;
};

}  // namespace vekt::testing
