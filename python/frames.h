// Pixels between numpy arrays and host images: arrays run top to bottom as image libraries hand
// them over, host images bottom to top as OpenFX's do, so every copy here flips the rows.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>

#include "host/frame_source.h"
#include "host/image.h"

namespace vekt::python {

namespace nb = nanobind;

using InputArray = nb::ndarray<nb::ro, nb::device::cpu>;
using OutputArray = nb::ndarray<nb::device::cpu>;

// Raised as Python's ValueError and TypeError.
class ShapeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
class KindError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The depth an array's element type stands for; KindError for any other type.
host::PixelDepth depthOfArray(const InputArray& array, const std::string& what);
// Channels (3 or 4) of an (H, W, 3) or (H, W, 4) array; ShapeError for any other shape.
int channelsOfArray(const InputArray& array, const std::string& what);

// The array as an RGBA host image over (0, 0)-(W, H) at its own depth, opaque where it has no
// alpha. Needs no GIL: it only reads the array's memory.
host::Image imageFromArray(const InputArray& array);
// The same into `image`, which must be of the array's size and depth.
void copyArrayToImage(const InputArray& array, host::Image& image);

// The rendered image as a new array of `channels` channels, row 0 at the top: a view of the
// image's own pixels, which the array keeps alive.
nb::object arrayFromImage(host::Image image, int channels);

// The image at another depth, normalised values kept as the host converts them.
host::Image convertedImage(const host::Image& image, host::PixelDepth depth);

// Copies the rendered image into `out`, which must have its shape and element type.
void copyImageToArray(const host::Image& image, OutputArray& out);

// A clip's frames from Python: a still array, a sequence indexed by frame, or a callable
// `frame -> array`. Frames are converted once each and kept for the render; a Python error in
// the callable, or a frame of the wrong kind, is kept to be raised once the render returns.
class PythonFrames : public host::FrameSource {
public:
    // `frames` is a callable or a sequence; both are called with the GIL held.
    PythonFrames(nb::object frames, std::string clip);
    ~PythonFrames() override;

    std::shared_ptr<const host::Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;

    // Rethrows what went wrong fetching a frame, if anything did.
    void rethrowProblem();
    // The first frame, converted with the GIL held, whose size and depth stand for the clip's.
    std::shared_ptr<const host::Image> fetchFirst(OfxTime time);
    // The channels of the first frame's array: 3 or 4.
    int firstChannels() const { return firstChannels_; }
    // Every later frame must have the first one's size and depth: a clip's frames are of one
    // kind.

private:
    std::shared_ptr<const host::Image> fetch(OfxTime time);

    nb::object frames_;
    std::string clip_;
    bool callable_;
    std::size_t length_ = 0;
    int firstChannels_ = 4;
    std::shared_ptr<const host::Image> first_;
    std::mutex mutex_;
    std::map<OfxTime, std::shared_ptr<const host::Image>> converted_;
    std::exception_ptr problem_;
};

}  // namespace vekt::python
