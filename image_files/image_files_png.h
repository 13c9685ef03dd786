// PNG files read and written by our own chunk framing over libdeflate, whole frames in memory:
// several times zlib's speed in both directions, the pixels those of libpng. Huge images are
// read through zlib, a few rows at a time. The rest of
// image_files/image_files.cpp's formats go through OpenImageIO.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

namespace vekt::image_files::png {

// Why a PNG file cannot be read or written, as one clause ("chunk IDAT fails its CRC").
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the file begins as PNG files do: those are read by this code, which refuses those
// whose signature goes on wrong (as a transfer in text mode leaves it).
bool startsAsPng(std::span<const std::byte> file);

// What IHDR and the chunks before the pixels say, as read: the pixels come as `channels`
// samples of `bits` (8 or 16) a pixel, native byte order: grey (1), grey and alpha (2), RGB (3)
// or RGBA (4); a palette gives RGB, and transparency (tRNS) adds an alpha channel, as libpng
// expands them.
struct Header {
    long long width = 0;
    long long height = 0;
    int channels = 0;
    int bits = 0;
    bool hasAlpha() const { return channels == 2 || channels == 4; }
};

// Throws PngError unless the file is a PNG file whose chunks are whole and pass their CRCs up to
// the first image data.
Header readHeader(std::span<const std::byte> file);

// Called with rows of packed pixels as the header describes them: `rows` rows from row
// `firstRow` (0 at the top), one after the other.
using RowSink = std::function<void(int firstRow, int rows, const std::byte* pixels)>;

// The most bytes of filtered rows inflated whole, by libdeflate, before the rows are unfiltered.
// Larger images not interlaced are inflated by zlib a few rows at a time instead, a tenth slower
// (a 4096 x 4100 RGBA frame, one core) but with no buffer beside the destination image: frames
// up to 3840 x 2160 at every depth (63.3 MiB at 16-bit RGBA) keep the faster path; an 8K frame
// or a huge still would hold hundreds of MB more for each image being read.
constexpr std::size_t kInflateWholeUpTo = std::size_t(64) << 20;

// Decodes the whole file, refusing with PngError any chunk cut short or failing its CRC, image
// data that is corrupt, too short or too long, and a file without its end chunk. `header` is
// what readHeader returned for the file. Where the image is inflated a few rows at a time, rows
// may have gone to the sink before a fault is found. `inflateWholeUpTo` is kInflateWholeUpTo
// but for the fuzzer, which reaches the streamed path with small images.
void decode(std::span<const std::byte> file, const Header& header, const RowSink& rows,
            std::size_t inflateWholeUpTo = kInflateWholeUpTo);

// Fills `rows` rows from `firstRow` with packed RGB or RGBA samples of `bits` bits, native byte
// order, the buffer holding `rows` rows; returns false to stop the encoding (nothing is made).
using RowSource = std::function<bool(int firstRow, int rows, std::byte* pixels)>;

struct EncodeSettings {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3 or 4
    int bits = 8;      // 8 or 16
    int level = 3;     // 0 (stored) to 9
};

// The PNG file's bytes: every row Sub-filtered (stored as it is at level 0), one zlib stream.
// Empty when `source` stopped it.
std::vector<std::byte> encode(const EncodeSettings& settings, const RowSource& source);

}  // namespace vekt::image_files::png
