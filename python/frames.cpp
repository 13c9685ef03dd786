/*
 * Carries pixels between numpy arrays and host images, and serves frames from a Python sequence or
 * callable to the host. Arrays have their top row first and host images their bottom row first, so
 * each copy or view turns the rows over; host images made from arrays have four components, with
 * alpha filled in when the array has three. An array must pass depthOfArray and channelsOfArray
 * before it is copied. PythonFrames converts a frame when first asked for it, keeps it by time,
 * and holds back an exception raised during a render until rethrowProblem is called with the GIL.
 */
#include "python/frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "front/text.h"
#include "host/pixel_conversion.h"

namespace vekt::python {

namespace {

// Spelled out as a 16-bit float with one lane, because there is no built-in C++ type to derive it
// from as the other depths do.
constexpr nb::dlpack::dtype kHalf{static_cast<std::uint8_t>(nb::dlpack::dtype_code::Float), 16, 1};

// The reverse of depthOfArray. Float leaves the switch and shares the final return, so every path
// gives a type.
nb::dlpack::dtype dtypeOf(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        return nb::dtype<std::uint8_t>();
    case host::PixelDepth::Short:
        return nb::dtype<std::uint16_t>();
    case host::PixelDepth::Half:
        return kHalf;
    case host::PixelDepth::Float:
        break;
    }
    return nb::dtype<float>();
}

// One component at full strength, as the depth stores it.
void writeOpaque(std::byte* component, host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        *reinterpret_cast<std::uint8_t*>(component) = 255;
        return;
    case host::PixelDepth::Short: {
        const std::uint16_t white = 65535;
        std::memcpy(component, &white, sizeof white);
        return;
    }
    case host::PixelDepth::Half: {
        // The bits of 1.0 as a half float: sign 0, exponent field 15, fraction 0. They are copied
        // as bytes, since the target is only a byte pointer.
        const std::uint16_t one = 0x3c00;
        std::memcpy(component, &one, sizeof one);
        return;
    }
    case host::PixelDepth::Float: {
        const float one = 1.0f;
        std::memcpy(component, &one, sizeof one);
        return;
    }
    }
}

const char* dtypeName(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        return "uint8";
    case host::PixelDepth::Short:
        return "uint16";
    case host::PixelDepth::Half:
        return "float16";
    case host::PixelDepth::Float:
        break;
    }
    return "float32";
}

// Writes the shape as Python prints a tuple, such as (1080, 1920, 3), with the trailing comma for
// one dimension: (5,).
std::string shapeText(const InputArray& array)
{
    std::string text = "(";
    for (std::size_t i = 0; i < array.ndim(); ++i) {
        text += (i ? ", " : "") + std::to_string(array.shape(i));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

}  // namespace

// Only an exact type match is taken; nothing is converted, so a float64 array is refused and not
// narrowed silently.
host::PixelDepth depthOfArray(const InputArray& array, const std::string& what)
{
    const nb::dlpack::dtype type = array.dtype();
    if (type == nb::dtype<std::uint8_t>()) return host::PixelDepth::Byte;
    if (type == nb::dtype<std::uint16_t>()) return host::PixelDepth::Short;
    if (type == kHalf) return host::PixelDepth::Half;
    if (type == nb::dtype<float>()) return host::PixelDepth::Float;
    throw KindError(what + " must hold uint8, uint16, float16 or float32 values");
}

int channelsOfArray(const InputArray& array, const std::string& what)
{
    if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4)) {
        throw ShapeError(what +
                         " must have the shape (height, width), or (height, width, channels) "
                         "with 1 to 4 channels, not " +
                         shapeText(array));
    }
    if (array.shape(0) == 0 || array.shape(1) == 0) {
        throw ShapeError(what + " has no pixels (shape " + shapeText(array) + ")");
    }
    constexpr std::size_t largest = std::numeric_limits<int>::max();
    // Past this point both sides lie between 1 and the largest int, which is what lets callers
    // cast them to int without loss.
    if (array.shape(0) > largest || array.shape(1) > largest) {
        throw ShapeError(what + " is too large (shape " + shapeText(array) + ")");
    }
    return static_cast<int>(array.shape(2));
}

// Reads the first two dimensions without checking them, so the array must have passed
// channelsOfArray.
host::Image imageFromArray(const InputArray& array)
{
    host::Image image(depthOfArray(array, "the array"),
                      {0, 0, static_cast<int>(array.shape(1)), static_cast<int>(array.shape(0))},
                      4);
    copyArrayToImage(array, image);
    return image;
}

// The image must already have the array's size and depth, four components and its origin at 0, 0;
// none of this is checked here. It touches no Python object and so can run without the GIL.
void copyArrayToImage(const InputArray& array, host::Image& image)
{
    const host::PixelDepth depth = image.depth();
    const int channels = static_cast<int>(array.shape(2));
    const int height = image.height();
    const int width = image.width();
    const std::size_t component = host::bytesPerComponent(depth);
    const auto* base = static_cast<const std::byte*>(array.data());
    // The array's strides count elements and may be negative, as in a flipped view, hence the
    // signed arithmetic. A packed float array 1920 wide with 3 channels has strides 5760, 3 and 1,
    // which become 23040, 12 and 4 bytes.
    const std::int64_t rowStride = array.stride(0) * static_cast<std::int64_t>(component);
    const std::int64_t pixelStride = array.stride(1) * static_cast<std::int64_t>(component);
    const std::int64_t channelStride = array.stride(2) * static_cast<std::int64_t>(component);
    // Only the inside of a row has to be packed for the fast copy; the rows themselves may lie
    // apart or run backwards.
    const bool packedRows = channels == 4 &&
                            channelStride == static_cast<std::int64_t>(component) &&
                            pixelStride == static_cast<std::int64_t>(component) * 4;
    // Copies a half-open range of array rows. Array row 0 goes to the image's highest y, so with a
    // height of 1080 it lands at 1079; separate ranges write separate rows, so threads need no
    // lock.
    const auto copyRows = [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            const std::byte* from = base + rowStride * row;
            std::byte* to = image.pixel(0, height - 1 - row);
            if (packedRows) {
                std::memcpy(to, from, image.rowBytes());
                continue;
            }
            for (int x = 0; x < width; ++x) {
                const std::byte* pixel = from + pixelStride * x;
                std::byte* target = to + component * 4 * static_cast<std::size_t>(x);
                for (int c = 0; c < channels; ++c) {
                    std::memcpy(target + component * c, pixel + channelStride * c, component);
                }
                if (channels == 3) writeOpaque(target + component * 3, depth);
            }
        }
    };
    // A large frame is copied by several threads: one alone does not reach the memory's speed.
    constexpr std::size_t bytesPerThread = 8u << 20;
    // One thread per full 8 MiB: a 1920x1080 float image of 33177600 bytes gives 3, if the machine
    // has as many. The inner max matters because hardware_concurrency may return 0, which would
    // put the upper bound below the lower.
    const std::size_t threads = std::clamp<std::size_t>(
        image.sizeInBytes() / bytesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t workers = std::min<std::size_t>(threads, 8);
    if (workers == 1) {
        copyRows(0, height);
        return;
    }
    // A jthread joins when destroyed, so leaving the function waits until every row is copied.
    std::vector<std::jthread> pool;
    for (std::size_t i = 0; i < workers; ++i) {
        // Each range starts where the one before it ends, and the last ends at the height: 10 rows
        // over 3 workers give 0-3, 3-6 and 6-10.
        const auto first = static_cast<int>(static_cast<std::size_t>(height) * i / workers);
        const auto last = static_cast<int>(static_cast<std::size_t>(height) * (i + 1) / workers);
        pool.emplace_back(copyRows, first, last);
    }
}

// Gives numpy a view of the image's own memory, without copying pixels. With 3 channels asked of a
// four-component image, the pixel stride still steps over 4 elements and so skips alpha. The row
// stride assumes that rows follow each other without padding.
nb::object arrayFromImage(host::Image image, int channels)
{
    const auto components = static_cast<std::int64_t>(image.components());
    const std::size_t shape[3] = {static_cast<std::size_t>(image.height()),
                                  static_cast<std::size_t>(image.width()),
                                  static_cast<std::size_t>(channels)};
    // Strides in elements: the top row comes first, and rows run downwards through memory
    // backwards.
    const std::int64_t strides[3] = {-components * image.width(), components, 1};
    const nb::dlpack::dtype type = dtypeOf(image.depth());
    // Moved to the heap so that the pixels live as long as the numpy array, whose capsule deletes
    // the image.
    auto owned = std::make_unique<host::Image>(std::move(image));
    const host::Bounds bounds = owned->bounds();
    void* top = owned->pixel(bounds.x1, bounds.y2 - 1);
    nb::capsule owner(owned.get(),
                      [](void* pointer) noexcept { delete static_cast<host::Image*>(pointer); });
    // Let go only once the capsule exists; if making the capsule throws, the unique_ptr still
    // frees the image.
    owned.release();
    return nb::ndarray<nb::numpy>(top, 3, shape, owner, strides, type).cast();
}

host::Image convertedImage(const host::Image& image, host::PixelDepth depth)
{
    host::Image converted(depth, image.bounds(), image.components());
    // The last argument counts components, not bytes or pixels: a 1920x1080 float image of four
    // components has 33177600 / 4 = 8294400.
    host::convertChannels(image.data(), image.depth(), converted.data(), depth,
                          image.sizeInBytes() / host::bytesPerComponent(image.depth()));
    return converted;
}

// Writes into the caller's array through its strides, so a view into a larger array works. The
// type and the shape are checked before the first byte is written, and a refused array is left
// untouched.
void copyImageToArray(const host::Image& image, OutputArray& out)
{
    const nb::dlpack::dtype type = dtypeOf(image.depth());
    if (out.dtype() != type) {
        throw KindError(std::string("out= must hold ") + dtypeName(image.depth()) +
                        " values, as the render gives them");
    }
    const bool fits = out.ndim() == 3 && out.shape(0) == static_cast<std::size_t>(image.height()) &&
                      out.shape(1) == static_cast<std::size_t>(image.width()) &&
                      (out.shape(2) == 3 || out.shape(2) == 4);
    if (!fits) {
        throw ShapeError("out= must have the shape (" + std::to_string(image.height()) + ", " +
                         std::to_string(image.width()) + ", 3 or 4)");
    }
    const int channels = static_cast<int>(out.shape(2));
    const std::size_t component = host::bytesPerComponent(image.depth());
    auto* base = static_cast<std::byte*>(out.data());
    const std::int64_t rowStride = out.stride(0) * static_cast<std::int64_t>(component);
    const std::int64_t pixelStride = out.stride(1) * static_cast<std::int64_t>(component);
    const std::int64_t channelStride = out.stride(2) * static_cast<std::int64_t>(component);
    const bool packed = channels == 4 && channelStride == static_cast<std::int64_t>(component) &&
                        pixelStride == static_cast<std::int64_t>(component) * 4;
    const host::Bounds& bounds = image.bounds();
    for (int row = 0; row < image.height(); ++row) {
        std::byte* to = base + rowStride * row;
        const std::byte* from = image.pixel(bounds.x1, bounds.y2 - 1 - row);
        if (packed) {
            std::memcpy(to, from, image.rowBytes());
            continue;
        }
        for (int x = 0; x < image.width(); ++x) {
            // Image pixels are four components apart whatever the array holds, so a three-channel
            // array simply does not receive alpha.
            for (int c = 0; c < channels; ++c) {
                std::memcpy(to + pixelStride * x + channelStride * c,
                            from + component * (4 * static_cast<std::size_t>(x) + c), component);
            }
        }
    }
}

PythonFrames::PythonFrames(nb::object frames, std::string clip)
    : frames_(std::move(frames)), clip_(std::move(clip))
{
    // An object that is both callable and a sequence is treated as callable. The length of a
    // sequence is read once, here, and bounds later requests.
    callable_ = PyCallable_Check(frames_.ptr()) != 0;
    if (!callable_) length_ = nb::len(frames_);
}

PythonFrames::~PythonFrames()
{
    // The Python objects go with the GIL held, whichever thread lets the source go.
    nb::gil_scoped_acquire gil;
    // Reset by hand because the member itself is destroyed after this body, when the GIL has been
    // given back.
    frames_.reset();
}

OfxRangeD PythonFrames::frameRange() const
{
    if (callable_) {
        // A callable may answer any frame.
        return {-1.0e9, 1.0e9};
    }
    // A sequence of 5 frames spans 0 to 4; an empty one gives 0 to 0, and asking it for a frame
    // then fails in fetch.
    return {0.0, length_ == 0 ? 0.0 : static_cast<double>(length_ - 1)};
}

std::shared_ptr<const host::Image> PythonFrames::frameAt(OfxTime time)
{
    // Taken before the GIL, and a frame already converted is returned without needing Python at
    // all.
    std::lock_guard lock(mutex_);
    if (const auto found = converted_.find(time); found != converted_.end()) return found->second;
    try {
        nb::gil_scoped_acquire gil;
        return fetch(time);
    } catch (...) {
        // The first failure is kept, as later ones may only follow from it. The host gets a null
        // frame, and nothing is cached, so another request for this time tries again.
        if (!problem_) problem_ = std::current_exception();
        return nullptr;
    }
}

// Unlike frameAt, it lets exceptions through and expects the caller to hold the GIL, as openInput
// does.
std::shared_ptr<const host::Image> PythonFrames::fetchFirst(OfxTime time)
{
    std::lock_guard lock(mutex_);
    return fetch(time);
}

// Both callers hold mutex_ and the GIL, which it needs for the Python calls and for the cache it
// fills.
std::shared_ptr<const host::Image> PythonFrames::fetch(OfxTime time)
{
    const std::string what = clip_ + " at frame " + front::numberText(time);
    nb::object frame;
    if (callable_) {
        // A whole time is passed as an int, so a callable can use it as an index: 12.0 calls with
        // 12, and 12.5 calls with 12.5.
        frame = time == std::floor(time) ? frames_(static_cast<long long>(time)) : frames_(time);
    } else {
        // Rounds down, so 3.7 gives frame 3. A negative index is refused here, as Python would
        // otherwise count it from the end of the sequence.
        const double index = std::floor(time);
        if (index < 0.0 || index >= static_cast<double>(length_)) {
            throw ShapeError(what + ": the sequence has frames 0 to " +
                             std::to_string(static_cast<long long>(length_) - 1) + " only");
        }
        frame = frames_[nb::int_(static_cast<long long>(index))];
    }
    InputArray array;
    if (!nb::try_cast(frame, array)) {
        throw KindError(what + " must be a numpy array, not " +
                        std::string(nb::str(nb::type_name(frame.type())).c_str()));
    }
    const host::PixelDepth depth = depthOfArray(array, what);
    const int channels = channelsOfArray(array, what);
    // Later frames must match the first in size and depth, because the window and depth of the
    // render were taken from it. Channel counts are not compared, since every frame becomes a
    // four-component image.
    if (first_) {
        const host::Image& first = *first_;
        if (static_cast<int>(array.shape(0)) != first.height() ||
            static_cast<int>(array.shape(1)) != first.width() || depth != first.depth()) {
            throw ShapeError(what + " is " + std::to_string(array.shape(1)) + "x" +
                             std::to_string(array.shape(0)) + " " + dtypeName(depth) +
                             ", and the first frame " + std::to_string(first.width()) + "x" +
                             std::to_string(first.height()) + " " + dtypeName(first.depth()) +
                             ": every frame of a clip must be of one size and type");
        }
    }
    // The pixels are copied, so a callable may fill and return the same array for each frame.
    auto image = std::make_shared<const host::Image>(imageFromArray(array));
    if (!first_) {
        first_ = image;
        firstChannels_ = channels;
    }
    // Kept under the exact time for as long as the source lives, so memory grows with the number
    // of different times asked for.
    converted_.emplace(time, image);
    return image;
}

void PythonFrames::rethrowProblem()
{
    std::lock_guard lock(mutex_);
    if (!problem_) return;
    // Cleared before it is thrown, so one failure is raised once.
    std::exception_ptr problem = std::exchange(problem_, nullptr);
    std::rethrow_exception(problem);
}

}  // namespace vekt::python
