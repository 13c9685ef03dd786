// The preview's inputs, read only through files opened and checked (AllowedFiles::open), their
// decoded frames kept by the identity of the file read rather than by any name.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "host/image.h"
#include "preview/allowed_files.h"

namespace vekt::preview {

// The largest frame decoded ahead: a 4096 x 4096 8-bit frame. Larger ones are read one at a
// time, so that requests waiting to render hold few of them.
inline constexpr std::size_t kLargestFrameAhead = std::size_t{64} << 20;

struct DecodedFrame {
    std::shared_ptr<const host::Image> image;
    host::PixelDepth depth;  // the file's
    bool straightAlpha;      // as LoadedImage says
};

// Decoded frames by file identity, the least recently used let go of first. Frames are decoded
// on the threads that ask for them, each file once however many ask for it.
class DecodedFrames {
public:
    // At most `bytes` of pixels and `count` frames are kept.
    DecodedFrames(std::size_t bytes, std::size_t count);

    // The frame in `file`, decoded now or kept from a read of that same file. Throws FileError
    // naming the file as the page knows it.
    DecodedFrame read(const CheckedFile& file);
    // The same for a frame whose header says it is small (kLargestFrameAhead), decoded beside
    // others within a budget of the bytes kept: the frames a playing page asks for ahead, read
    // on spare cores while another renders. Null for any other, left to read().
    std::optional<DecodedFrame> readAhead(const CheckedFile& file);

private:
    struct Kept {
        DecodedFrame frame;
        std::size_t bytes;
        unsigned long long lastUse;
    };

    DecodedFrame readOnce(const CheckedFile& file, std::size_t claimed);
    DecodedFrame decode(const CheckedFile& file, std::size_t claimed);
    void keep(const FileIdentity& identity, const DecodedFrame& frame, std::size_t bytes);

    std::size_t largestBytes_;
    std::size_t largestCount_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a decode ended, or budget came free
    std::size_t bytes_ = 0;
    std::size_t decodingBytes_ = 0;
    unsigned long long uses_ = 0;
    std::map<FileIdentity, Kept> kept_;
    std::set<FileIdentity> decoding_;
};

// An image or sequence the page named, as a clip reads it: each frame asked for is opened and
// checked at that moment, so that a name made to point elsewhere after it was named is caught.
class PreviewInput : public host::FrameSource {
public:
    // Throws RefusedPath or FileError.
    PreviewInput(const AllowedFiles& files, std::string name, DecodedFrames& decoded);

    const std::filesystem::path& path() const { return found_.path; }
    bool isSequence() const { return found_.pattern.has_value(); }
    bool hasFrame(int frame) const;

    // The frame as read by the first load() of it since release(), so that a render shows
    // the very frame checked before it started. Throws RefusedPath or FileError.
    DecodedFrame load(int frame);
    // Decodes the frame now if it is one DecodedFrames::readAhead takes, so that load() finds
    // it. Throws as load() does.
    void loadAhead(int frame);
    // The frame rate the file of `frame` states, from its header. Throws RefusedPath or
    // FileError as load() does.
    std::optional<double> framesPerSecond(int frame) const;
    // Lets go of the frames loaded.
    void release() { loaded_.clear(); }

    std::shared_ptr<const host::Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;

    // The first frame a clip asked for that could not be given, and why.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    const AllowedFiles& files_;
    std::string name_;
    DecodedFrames& decoded_;
    NamedInput found_;
    std::map<int, DecodedFrame> loaded_;
    std::optional<std::string> problem_;
};

}  // namespace vekt::preview
