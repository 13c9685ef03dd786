/*
 * Decodes PNG files held in memory into packed rows of 8 or 16 bit samples, and encodes rows of
 * RGB or RGBA into a PNG file. To decode, the chunks are parsed into a Layout whose image data
 * stays in the caller's bytes; the zlib stream is inflated, and each row is unfiltered against the
 * one above, expanded and handed to the sink. Images up to the caller's limit, and interlaced
 * ones, are inflated whole by libdeflate, larger ones in strips by zlib. To encode, rows are
 * pulled from the source, filtered into one buffer, compressed and wrapped in chunks. The
 * libdeflate codecs are kept per thread; the other buffers belong to one call.
 */
#include "image_files/image_files_png.h"

#include <libdeflate.h>
#include <sys/mman.h>

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vekt::image_files::png {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Rows handed to a sink or asked of a source at a time: a strip stays in the cache.
constexpr int kRowsPerStrip = 16;
// The largest chunk the format allows.
constexpr std::uint32_t kLargestChunk = 0x7FFFFFFF;

// PNG stores its numbers highest byte first: the bytes 00 00 01 02 give 258. The caller has
// checked that four bytes are there.
std::uint32_t bigEndian32(const std::byte* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

void putBigEndian32(std::byte* at, std::uint32_t value)
{
    at[0] = std::byte(value >> 24);
    at[1] = std::byte(value >> 16);
    at[2] = std::byte(value >> 8);
    at[3] = std::byte(value);
}

// Taken over a chunk's type and data together, but not its length; chunkAt checks it and pngFile
// writes it.
std::uint32_t crcOf(const std::byte* data, std::size_t size)
{
    return libdeflate_crc32(0, data, size);
}

// `data` is a view into the file's bytes, so a chunk is good only as long as they are.
struct Chunk {
    std::string type;
    std::span<const std::byte> data;
};

// Compared with the ASCII ranges, since isalpha would depend on the locale.
bool isLetter(std::byte c)
{
    const auto value = static_cast<unsigned char>(c);
    return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
}

// The chunk at `at`, whole and with a good CRC, or PngError.
Chunk chunkAt(std::span<const std::byte> file, std::size_t at)
{
    // Cannot wrap: parse moves `at` only past chunks that were found whole, so it is at most the
    // file's size.
    const std::size_t left = file.size() - at;
    // A chunk is its length, type, data and CRC, so even an empty one takes 4 + 4 + 0 + 4 = 12
    // bytes.
    if (left < 12) throw PngError("the PNG file is cut short");
    const std::uint32_t length = bigEndian32(file.data() + at);
    if (length > kLargestChunk)
        throw PngError("a chunk claims " + std::to_string(length) + " bytes");
    // With 30 bytes left a length of 18 fits and 19 does not. The check above keeps the
    // subtraction from wrapping.
    if (left - 12 < length) throw PngError("the PNG file is cut short");
    const std::byte* type = file.data() + at + 4;
    if (!std::all_of(type, type + 4, isLetter)) {
        throw PngError("a chunk's type is not four letters: the file is corrupt");
    }
    Chunk chunk{std::string(reinterpret_cast<const char*>(type), 4), file.subspan(at + 8, length)};
    if (crcOf(type, std::size_t(length) + 4) != bigEndian32(type + 4 + length)) {
        throw PngError("its " + chunk.type + " chunk fails its CRC check: the file is corrupt");
    }
    return chunk;
}

// Everything of the file the pixels need.
struct Layout {
    // readHeaderChunk holds both sizes to 0x7FFFFFFF, so a row's bits, at most 64 a pixel, fit a
    // 64-bit size.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    // Filled for colour type 3 alone; an RGB image's palette is checked but not kept.
    std::vector<std::array<std::uint8_t, 3>> palette;
    // May be shorter than the palette; the entries past its end are opaque.
    std::vector<std::uint8_t> paletteAlpha;
    std::optional<std::array<std::uint16_t, 3>> transparentColour;  // grey in [0]
    // The IDAT data in file order, together one zlib stream whose pieces may break anywhere, even
    // within a row. They are views, so the file's bytes must outlive the Layout.
    std::vector<std::span<const std::byte>> imageData;

    // Samples per pixel as the file stores them: a palette image has 1, its index, though it
    // expands to 3 or 4 channels.
    int samples() const
    {
        switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
        }
    }
    int bitsPerPixel() const { return samples() * bitDepth; }
    // The distance, in bytes, between a byte and the one the filters take as left of it.
    std::size_t filterStep() const { return std::max(1, bitsPerPixel() / 8); }
    // Rounded up, as each row starts on a new byte: 10 pixels at 1 bit take (10 + 7) / 8 = 2
    // bytes. The filter byte is not counted.
    std::size_t rowBytes(std::size_t pixels) const
    {
        return (pixels * std::size_t(bitsPerPixel()) + 7) / 8;
    }
    // The shape of the pixels once expanded, not as stored: 1, 2 and 4 bits widen to 8, indices
    // become colours, and transparency adds a channel. An 8-bit grey file with a transparent
    // colour gives 2 channels. RowExpander writes rows to this shape, so the two must change
    // together.
    Header header() const
    {
        Header header;
        header.width = width;
        header.height = height;
        header.bits = bitDepth == 16 ? 16 : 8;
        // A palette carries alpha per entry, other images one colour that is transparent. Types 4
        // and 6 have alpha in their pixels, and readTransparency sets nothing for them.
        const bool transparency =
            colourType == 3 ? !paletteAlpha.empty() : transparentColour.has_value();
        switch (colourType) {
        case 0:
            header.channels = transparency ? 2 : 1;
            break;
        case 4:
            header.channels = 2;
            break;
        case 6:
            header.channels = 4;
            break;
        default:
            header.channels = transparency ? 4 : 3;
            break;
        }
        return header;
    }
};

// Depths under 8 go only with the types of one sample a pixel, which packedSample relies on. An
// index stops at 8 bits, as a palette has at most 256 entries.
bool validDepth(int colourType, int bitDepth)
{
    switch (colourType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

void readHeaderChunk(Layout& layout, const Chunk& chunk)
{
    // The length is checked before any field is read: data[12] below is the last of the 13 bytes.
    if (chunk.type != "IHDR" || chunk.data.size() != 13) {
        throw PngError("it does not begin with a PNG header chunk");
    }
    const std::byte* data = chunk.data.data();
    layout.width = bigEndian32(data);
    layout.height = bigEndian32(data + 4);
    layout.bitDepth = static_cast<int>(data[8]);
    layout.colourType = static_cast<int>(data[9]);
    const int compression = static_cast<int>(data[10]);
    const int filter = static_cast<int>(data[11]);
    const int interlace = static_cast<int>(data[12]);
    // Compared while still unsigned, so sizes from 0x80000000 up are refused here rather than
    // turning negative when rows are later counted in int.
    if (layout.width > kLargestChunk || layout.height > kLargestChunk) {
        throw PngError("its header claims " + std::to_string(layout.width) + " x " +
                       std::to_string(layout.height) + " pixels");
    }
    if (!validDepth(layout.colourType, layout.bitDepth)) {
        throw PngError("its header names colour type " + std::to_string(layout.colourType) +
                       " at " + std::to_string(layout.bitDepth) + " bits, which PNG has not");
    }
    if (compression != 0 || filter != 0 || interlace > 1) {
        throw PngError("its header names a compression, filter or interlace method PNG has not");
    }
    layout.interlaced = interlace == 1;
}

void readPalette(Layout& layout, const Chunk& chunk)
{
    if (!layout.palette.empty()) throw PngError("it has two palettes");
    if (layout.colourType == 0 || layout.colourType == 4) {
        throw PngError("it has a palette, which grey images cannot have");
    }
    // Three bytes an entry: 768 bytes are 256 entries, all that an 8-bit index can reach, while
    // 769 bytes or none are refused.
    const std::size_t entries = chunk.data.size() / 3;
    if (chunk.data.size() % 3 != 0 || entries == 0 || entries > 256) {
        throw PngError("its palette has a length of " + std::to_string(chunk.data.size()) +
                       " bytes");
    }
    // A palette in an RGB image only suggests colours.
    if (layout.colourType != 3) return;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::byte* entry = chunk.data.data() + 3 * i;
        layout.palette.push_back({static_cast<std::uint8_t>(entry[0]),
                                  static_cast<std::uint8_t>(entry[1]),
                                  static_cast<std::uint8_t>(entry[2])});
    }
}

// Transparency that does not fit the image is left out, as libpng leaves it.
void readTransparency(Layout& layout, const Chunk& chunk)
{
    const std::byte* data = chunk.data.data();
    // A sample takes 16 bits here whatever the image's depth: in an 8-bit image the bytes 00 80
    // mean 128. expandByte compares only the bits the depth has.
    const auto sample = [&](int index) {
        return static_cast<std::uint16_t>(std::uint32_t(data[2 * index]) << 8 |
                                          std::uint32_t(data[2 * index + 1]));
    };
    // The length must fit the colour type. For a palette image the palette must have come first,
    // since the count of alphas is held against its size.
    if (layout.colourType == 0 && chunk.data.size() == 2) {
        layout.transparentColour = std::array<std::uint16_t, 3>{sample(0), 0, 0};
    } else if (layout.colourType == 2 && chunk.data.size() == 6) {
        layout.transparentColour = std::array<std::uint16_t, 3>{sample(0), sample(1), sample(2)};
    } else if (layout.colourType == 3 && !layout.palette.empty() && !chunk.data.empty() &&
               chunk.data.size() <= layout.palette.size()) {
        for (const std::byte alpha : chunk.data) {
            layout.paletteAlpha.push_back(static_cast<std::uint8_t>(alpha));
        }
    }
}

// The file's chunks up to its end chunk, or with `headerOnly` up to its first image data.
Layout parse(std::span<const std::byte> file, bool headerOnly)
{
    if (file.size() < kSignature.size()) throw PngError("the PNG file is cut short");
    if (std::memcmp(file.data(), kSignature.data(), kSignature.size()) != 0) {
        throw PngError("its PNG signature is damaged, as by a transfer in text mode");
    }
    // From here `at` is the start of a chunk. chunkAt throws when it reaches the end of the file,
    // so a file without its end chunk is refused as cut short.
    std::size_t at = kSignature.size();
    Layout layout;
    bool first = true;
    bool dataEnded = false;
    for (;;) {
        const Chunk chunk = chunkAt(file, at);
        at += 12 + chunk.data.size();
        // The header must come first, as the handling of the other chunks depends on its colour
        // type.
        if (first) {
            readHeaderChunk(layout, chunk);
            first = false;
            continue;
        }
        // Taken before this chunk is handled: image data has been seen and nothing else has
        // followed it. After IDAT, IDAT, tEXt the third chunk sets dataEnded, and a later IDAT is
        // refused, as the pieces of the stream must be adjacent.
        const bool inData = !layout.imageData.empty() && !dataEnded;
        if (chunk.type == "IDAT") {
            if (dataEnded) throw PngError("its image data is split by other chunks");
            if (layout.colourType == 3 && layout.palette.empty()) {
                throw PngError("it has no palette for its colour indices");
            }
            // All that decides the header has been read by now, as palette and transparency count
            // only before the image data. This first data chunk has passed chunkAt too, so
            // readHeader needs the file's bytes up to its end.
            if (headerOnly) return layout;
            layout.imageData.push_back(chunk.data);
            continue;
        }
        if (inData) dataEnded = true;
        if (chunk.type == "IEND") {
            // A full parse thus returns at least one piece, which inflateWhole relies on when it
            // takes the first.
            if (layout.imageData.empty()) throw PngError("it has no image data");
            return layout;
        }
        // The chunks left are read, refused or skipped. A small first letter (bit 0x20 in ASCII)
        // marks a chunk as one that can be ignored, so gAMA is skipped, while an unknown chunk
        // with a capital is refused.
        if (chunk.type == "IHDR") throw PngError("it has two header chunks");
        if (chunk.type == "PLTE") {
            if (!layout.imageData.empty()) throw PngError("its palette comes after its pixels");
            readPalette(layout, chunk);
        } else if (chunk.type == "tRNS") {
            // Ignored after the pixels, so that decode finds the same channels as readHeader,
            // which stops at the first image data.
            if (layout.imageData.empty()) readTransparency(layout, chunk);
        } else if ((static_cast<unsigned char>(chunk.type[0]) & 0x20) == 0) {
            // A critical chunk changes what the pixels mean.
            throw PngError("it has a " + chunk.type + " chunk, which this reader does not know");
        }
    }
}

// Picks the neighbour nearest to left + up - upLeft. With left 10, up 20 and upLeft 12 the guess
// is 18, at distances 8, 2 and 6, so up is taken.
std::uint8_t paeth(int left, int up, int upLeft)
{
    const int guess = left + up - upLeft;
    const int toLeft = std::abs(guess - left);
    const int toUp = std::abs(guess - up);
    const int toUpLeft = std::abs(guess - upLeft);
    // Ties go to left, then up, then upLeft. The encoder chose by the same order, so another one
    // would give wrong pixels.
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes the row's filter in place; `previous` is the row above, unfiltered, or null for the
// first row of a pass.
void unfilter(std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes, std::size_t step,
              int filter)
{
    // Sums wrap at 256, as the filters' differences do: 250 + 10 gives 4. The loops run from left
    // to right because row[x - step] must already be unfiltered.
    switch (filter) {
    case 0:
        return;
    case 1:
        // The first pixel's left neighbour counts as zero, so its bytes stay as they are.
        for (std::size_t x = step; x < bytes; ++x)
            row[x] = static_cast<std::uint8_t>(row[x] + row[x - step]);
        return;
    case 2:
        // The row above the first counts as zeros, so there is nothing to add.
        if (previous == nullptr) return;
        for (std::size_t x = 0; x < bytes; ++x)
            row[x] = static_cast<std::uint8_t>(row[x] + previous[x]);
        return;
    case 3:
        for (std::size_t x = 0; x < bytes; ++x) {
            // Held as ints, so the sum does not wrap before it is halved: left 200 and up 101 give
            // 150.
            const int left = x >= step ? row[x - step] : 0;
            const int up = previous != nullptr ? previous[x] : 0;
            row[x] = static_cast<std::uint8_t>(row[x] + (left + up) / 2);
        }
        return;
    case 4:
        for (std::size_t x = 0; x < bytes; ++x) {
            // In a row's first pixel left and upLeft are 0 and paeth gives up; in the first row up
            // and upLeft are 0 and it gives left.
            const int left = x >= step ? row[x - step] : 0;
            const int up = previous != nullptr ? previous[x] : 0;
            const int upLeft = previous != nullptr && x >= step ? previous[x - step] : 0;
            row[x] = static_cast<std::uint8_t>(row[x] + paeth(left, up, upLeft));
        }
        return;
    default:
        // Found only when the row is reached, so rows above it may already have gone to the sink.
        throw PngError("a row names filter " + std::to_string(filter) + ", which PNG has not");
    }
}

// Turns one unfiltered row of `pixels` pixels into the header's packed samples.
class RowExpander {
public:
    // Keeps a reference to the layout, which must outlive the expander.
    explicit RowExpander(const Layout& layout) : layout_(layout), header_(layout.header()) {}

    // Whole bytes for each channel, unlike Layout::rowBytes: 10 pixels of a 1-bit palette image
    // without alpha are 2 bytes in the file and 30 here.
    std::size_t outputBytes(std::size_t pixels) const
    {
        return pixels * std::size_t(header_.channels) * std::size_t(header_.bits / 8);
    }

    void expand(const std::uint8_t* row, std::size_t pixels, std::byte* out) const
    {
        // 16-bit samples are written through a uint16_t pointer, so `out` must be aligned for
        // them.
        if (header_.bits == 16) {
            expandShort(row, pixels, reinterpret_cast<std::uint16_t*>(out));
        } else {
            expandByte(row, pixels, reinterpret_cast<std::uint8_t*>(out));
        }
    }

private:
    void expandShort(const std::uint8_t* row, std::size_t pixels, std::uint16_t* out) const
    {
        const int samples = layout_.samples();
        const auto& key = layout_.transparentColour;
        for (std::size_t x = 0; x < pixels; ++x) {
            // Stays true only when all the pixel's samples equal the key. Without a key no alpha
            // is written.
            bool matches = key.has_value();
            for (int c = 0; c < samples; ++c) {
                // High byte first in the file, the host's own order in the output: 12 34 becomes
                // the value 0x1234.
                const std::uint16_t value = static_cast<std::uint16_t>(row[0] << 8 | row[1]);
                row += 2;
                if (key && value != (*key)[std::size_t(c)]) matches = false;
                *out++ = value;
            }
            if (key) *out++ = matches ? 0 : 0xFFFF;
        }
    }

    void expandByte(const std::uint8_t* row, std::size_t pixels, std::uint8_t* out) const
    {
        const int depth = layout_.bitDepth;
        const auto& key = layout_.transparentColour;
        if (layout_.colourType == 3) {
            const auto& palette = layout_.palette;
            const auto& alpha = layout_.paletteAlpha;
            for (std::size_t x = 0; x < pixels; ++x) {
                // Indices are not scaled as greys are: the value 3 at 2 bits is entry 3.
                const unsigned index = packedSample(row, x, depth);
                // An index past the palette is black, as libpng gives it.
                const std::array<std::uint8_t, 3> colour =
                    index < palette.size() ? palette[index] : std::array<std::uint8_t, 3>{0, 0, 0};
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
                // Once the palette has any alpha, each pixel gets an alpha byte: with alphas for 2
                // entries, index 5 gives 0xFF.
                if (!alpha.empty()) *out++ = index < alpha.size() ? alpha[index] : 0xFF;
            }
            return;
        }
        if (depth < 8) {
            // The depth's largest value, which scales to 255: at 4 bits, 7 gives 7 * 255 / 15 =
            // 119. Palettes have returned above, so these pixels are single grey samples.
            const unsigned most = (1u << depth) - 1;
            // Masked to the depth and compared with the value before it is scaled.
            const unsigned transparent = key ? ((*key)[0] & most) : 0;
            for (std::size_t x = 0; x < pixels; ++x) {
                const unsigned value = packedSample(row, x, depth);
                *out++ = static_cast<std::uint8_t>(value * 255u / most);
                if (key) *out++ = value == transparent ? 0 : 0xFF;
            }
            return;
        }
        const int samples = layout_.samples();
        // Without a key, 8-bit samples are already in the output's form, whether or not they
        // include alpha.
        if (!key) {
            std::memcpy(out, row, pixels * std::size_t(samples));
            return;
        }
        for (std::size_t x = 0; x < pixels; ++x) {
            bool matches = true;
            for (int c = 0; c < samples; ++c) {
                const std::uint8_t value = *row++;
                if (value != ((*key)[std::size_t(c)] & 0xFF)) matches = false;
                *out++ = value;
            }
            *out++ = matches ? 0 : 0xFF;
        }
    }

    // Pixels fill a byte from its high bits down: at 2 bits, x = 5 starts at bit 10, so byte 1 is
    // shifted right by 8 - 2 - 2 = 4 and masked with 3. None straddles two bytes, as 1, 2 and 4
    // divide 8.
    static unsigned packedSample(const std::uint8_t* row, std::size_t x, int depth)
    {
        if (depth == 8) return row[x];
        const std::size_t bit = x * std::size_t(depth);
        const unsigned shift = 8u - unsigned(depth) - unsigned(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }

    const Layout& layout_;
    Header header_;
};

// A pass takes every dx-th column from x0 in every dy-th row from y0.
struct Pass {
    std::size_t x0, y0, dx, dy;
};
// In the order the passes lie in the stream. inflatedBytes and deliverInterlaced both walk this
// table, which keeps the buffer's size and the row offsets in step.
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8},
                                         {4, 0, 8, 8},
                                         {0, 4, 4, 8},
                                         {2, 0, 4, 4},
                                         {0, 2, 2, 4},
                                         {1, 0, 2, 2},
                                         {0, 1, 1, 2}}};
// An image not interlaced as a single pass, so that inflatedBytes has one loop for both kinds.
constexpr std::array<Pass, 1> kWhole = {{{0, 0, 1, 1}}};

// The columns or rows a pass takes, rounded up: 10 columns from 4 in steps of 8 give (6 + 7) / 8 =
// 1. A pass that starts at or past the edge gets 0, and the test keeps the unsigned difference
// from wrapping.
std::size_t passSpan(std::size_t size, std::size_t start, std::size_t step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One per thread, made at first use and freed when the thread ends, since two threads must not use
// a libdeflate decompressor at once.
libdeflate_decompressor& decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> made(
        libdeflate_alloc_decompressor());
    if (!made) throw std::bad_alloc();
    return *made;
}

// A libdeflate compressor has its level fixed when it is made, so each thread keeps a slot for
// each level from 0 to 9, filled when first asked for. Any other level makes `made.at` throw, so
// encode clamps first.
libdeflate_compressor& compressor(int level)
{
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 10> made;
    auto& at = made.at(std::size_t(level));
    if (!at) at.reset(libdeflate_alloc_compressor(level));
    if (!at) throw std::bad_alloc();
    return *at;
}

// A frame's worth of codec memory, mapped for the call and unmapped after it: the heap would
// keep every worker's largest in its arena for good, over 100 MB for seven workers at 1080p.
class CodecBuffer {
public:
    explicit CodecBuffer(std::size_t size) : size_(size)
    {
        // mmap refuses a length of 0, so an empty buffer has null data and nothing to unmap.
        // inflateWhole makes one when it has nothing to join.
        if (size_ == 0) return;
        void* memory =
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(memory);
    }
    // A copy would unmap the same memory twice.
    CodecBuffer(const CodecBuffer&) = delete;
    CodecBuffer& operator=(const CodecBuffer&) = delete;
    ~CodecBuffer()
    {
        if (data_ != nullptr) munmap(data_, size_);
    }
    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::uint8_t* data_ = nullptr;
};

// Unfilters `count` rows of an image not interlaced in place, each its filter byte and then its
// bytes, from row `first`, the row above being `previous` (null at the top), and hands them to
// the sink a strip at a time: `first` is a multiple of a strip, and so is `count` but at the
// bottom. Returns the last row, unfiltered.
const std::uint8_t* deliverRows(const Layout& layout, const RowExpander& expander,
                                std::uint8_t* rows, std::size_t first, std::size_t count,
                                const std::uint8_t* previous, std::vector<std::uint8_t>& strip,
                                const RowSink& sink)
{
    const std::size_t width = layout.width;
    const std::size_t rowBytes = layout.rowBytes(width);
    const std::size_t outRow = expander.outputBytes(width);
    const std::size_t step = layout.filterStep();
    for (std::size_t r = 0; r < count; ++r) {
        std::uint8_t* row = rows + r * (rowBytes + 1);
        unfilter(row + 1, previous, rowBytes, step, row[0]);
        // Now unfiltered, this row is what the next one's filter refers to.
        previous = row + 1;
        const std::size_t inStrip = r % kRowsPerStrip;
        expander.expand(row + 1, width,
                        reinterpret_cast<std::byte*>(strip.data() + inStrip * outRow));
        // 20 rows from row 0 reach the sink as rows 0 to 15, then 16 to 19. The next rows
        // overwrite the strip, so the sink must be done with it when it returns.
        if (inStrip + 1 == kRowsPerStrip || r + 1 == count) {
            sink(static_cast<int>(first + r - inStrip), static_cast<int>(inStrip + 1),
                 reinterpret_cast<const std::byte*>(strip.data()));
        }
    }
    return previous;
}

// The image data's zlib stream inflated by zlib as asked, from its chunks where they lie in the
// file, refused in the words of the whole-buffer path. zlib checks the Adler-32 at the end.
class StreamedInflation {
public:
    // Refers to the list of pieces without copying it, so the list and the file's bytes must
    // outlive this object. The zeroed stream has no input yet, which makes the first inflateMore
    // fetch a piece.
    explicit StreamedInflation(const std::vector<std::span<const std::byte>>& pieces)
        : pieces_(pieces)
    {
        if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
    }
    // zlib's state points back at its z_stream, so the object must stay where it was made.
    StreamedInflation(const StreamedInflation&) = delete;
    StreamedInflation& operator=(const StreamedInflation&) = delete;
    ~StreamedInflation() { inflateEnd(&stream_); }

    // Fills exactly `size` bytes or throws; the next call goes on from there. zlib counts output
    // in a 32-bit uInt, so larger reads are split.
    void read(std::uint8_t* out, std::size_t size)
    {
        while (size > 0) {
            const auto part = static_cast<uInt>(std::min<std::size_t>(size, kLargestChunk));
            stream_.next_out = out;
            stream_.avail_out = part;
            while (stream_.avail_out > 0) {
                if (ended_) throw PngError("its image data ends before its last row");
                inflateMore();
            }
            out += part;
            size -= part;
        }
    }

    // After the last row: the stream must end there.
    void finish()
    {
        // Offers zlib one spare byte: if it gets filled, the stream holds more than the header's
        // rows. The last read can stop before zlib has seen the checksum, so the loop runs on to
        // the reported end.
        std::uint8_t beyond = 0;
        while (!ended_) {
            stream_.next_out = &beyond;
            stream_.avail_out = 1;
            inflateMore();
            if (stream_.avail_out == 0) throw PngError("its image data runs past its last row");
        }
    }

private:
    // Makes one call to inflate, which may fill only part of the output, so read and finish loop
    // on it. The next piece is taken only when the current one is used up.
    void inflateMore()
    {
        if (stream_.avail_in == 0) {
            // Out of data before the stream's end, as libdeflate finds a stream cut short.
            if (next_ == pieces_.size()) throw PngError("its image data is corrupt");
            const std::span<const std::byte> piece = pieces_[next_++];
            stream_.next_in = reinterpret_cast<const Bytef*>(piece.data());
            // Fits a uInt, as chunkAt accepts no chunk longer than 0x7FFFFFFF.
            stream_.avail_in = static_cast<uInt>(piece.size());
        }
        switch (inflate(&stream_, Z_NO_FLUSH)) {
        case Z_OK:
            return;
        case Z_STREAM_END:
            ended_ = true;
            return;
        case Z_BUF_ERROR:
            // An empty chunk: the next one follows.
            if (stream_.avail_in == 0) return;
            throw PngError("its image data is corrupt");
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        default:
            throw PngError("its image data is corrupt");
        }
    }

    const std::vector<std::span<const std::byte>>& pieces_;
    std::size_t next_ = 0;
    z_stream stream_{};
    bool ended_ = false;
};

// An image not interlaced, inflated a strip of rows at a time.
void decodeStreamed(const Layout& layout, const RowExpander& expander, const RowSink& sink)
{
    const std::size_t height = layout.height;
    const std::size_t rowBytes = layout.rowBytes(layout.width);
    StreamedInflation inflation(layout.imageData);
    // Memory grows with the width but not the height. In exchange the sink gets rows before the
    // stream's checksum is reached, so they are known to be good only once decode returns.
    std::vector<std::uint8_t> filtered(kRowsPerStrip * (rowBytes + 1));
    std::vector<std::uint8_t> above(rowBytes);
    std::vector<std::uint8_t> strip(expander.outputBytes(layout.width) * kRowsPerStrip);
    for (std::size_t top = 0; top < height; top += kRowsPerStrip) {
        const std::size_t rows = std::min<std::size_t>(kRowsPerStrip, height - top);
        inflation.read(filtered.data(), rows * (rowBytes + 1));
        const std::uint8_t* last = nullptr;
        try {
            last = deliverRows(layout, expander, filtered.data(), top, rows,
                               top == 0 ? nullptr : above.data(), strip, sink);
        } catch (const PngError&) {
            // A filter PNG has not: the stream's own faults come first, as when it is inflated
            // whole.
            for (std::size_t rest = top + rows; rest < height; rest += kRowsPerStrip) {
                inflation.read(filtered.data(),
                               std::min<std::size_t>(kRowsPerStrip, height - rest) *
                                   (rowBytes + 1));
            }
            inflation.finish();
            throw;
        }
        // The next read overwrites `filtered`, so the strip's last row is kept for the first
        // filter of the next strip.
        std::memcpy(above.data(), last, rowBytes);
    }
    inflation.finish();
}

// The rows of an image to be written, each filtered into its filter byte and its bytes.
class RowFilter {
public:
    explicit RowFilter(const EncodeSettings& settings)
        : sampleBytes_(std::size_t(settings.bits / 8)),
          step_(std::size_t(settings.channels) * sampleBytes_),
          rowBytes_(static_cast<std::size_t>(settings.width) * step_), height_(settings.height),
          stored_(settings.level <= 0)
    {
    }

    std::size_t rowBytes() const { return rowBytes_; }
    std::size_t height() const { return static_cast<std::size_t>(height_); }

    // Rows `first` to `first + count` asked of the source a strip at a time and filtered into
    // `filtered`, which holds them all from row 0; false when the source stopped.
    bool rows(const RowSource& source, std::uint8_t* filtered, std::size_t first,
              std::size_t count) const
    {
        std::vector<std::uint8_t> strip(rowBytes_ * kRowsPerStrip);
        for (std::size_t top = first; top < first + count; top += kRowsPerStrip) {
            const std::size_t rows = std::min<std::size_t>(kRowsPerStrip, first + count - top);
            // The source gives packed rows in the host's byte order, with no filter bytes, and is
            // asked for them from the top down.
            if (!source(static_cast<int>(top), static_cast<int>(rows),
                        reinterpret_cast<std::byte*>(strip.data()))) {
                return false;
            }
            // Swapped before filtering, because the differences are taken between bytes as the
            // file holds them.
            if (sampleBytes_ == 2) toBigEndian(strip.data(), rows * rowBytes_);
            for (std::size_t r = 0; r < rows; ++r) {
                filterRow(strip.data() + r * rowBytes_, filtered + (top + r) * (rowBytes_ + 1));
            }
        }
        return true;
    }

private:
    static void toBigEndian(std::uint8_t* bytes, std::size_t size)
    {
        auto* samples = reinterpret_cast<std::uint16_t*>(bytes);
        for (std::size_t i = 0; i < size / 2; ++i) {
            // The cast keeps the low 16 bits of the int: 0x1234 becomes 0x3412.
            samples[i] = static_cast<std::uint16_t>(samples[i] << 8 | samples[i] >> 8);
        }
    }

    // Sub: each byte less the byte of the pixel to its left, which makes the gradients and
    // grain of frames smaller than no filter does, at next to no cost. Stored as it is at level 0.
    void filterRow(const std::uint8_t* raw, std::uint8_t* out) const
    {
        if (stored_) {
            out[0] = 0;
            std::memcpy(out + 1, raw, rowBytes_);
            return;
        }
        out[0] = 1;
        // The first pixel has no left neighbour, so it is copied as it is.
        std::memcpy(out + 1, raw, std::min(step_, rowBytes_));
        // Differences wrap at 256 and unfilter's sums undo that: 3 - 5 is stored as 254, and 254 +
        // 5 gives 3 again. `raw` and `out` are separate, so the byte subtracted is the original
        // one, not a difference.
        for (std::size_t x = step_; x < rowBytes_; ++x) {
            out[1 + x] = static_cast<std::uint8_t>(raw[x] - raw[x - step_]);
        }
    }

    // The constructor derives step_ from this and rowBytes_ from step_. Members are initialised in
    // the order of declaration, so these three must keep theirs.
    std::size_t sampleBytes_;
    std::size_t step_;
    std::size_t rowBytes_;
    int height_;
    bool stored_;
};

// The PNG file around the image data's zlib stream.
std::vector<std::byte> pngFile(const EncodeSettings& settings, std::span<const std::uint8_t> data)
{
    const std::size_t size = data.size();
    const std::size_t chunks = std::max<std::size_t>(1, (size + kLargestChunk - 1) / kLargestChunk);
    // The signature, 12 + 13 = 25 bytes of header chunk, the data with 12 bytes around each piece,
    // and 12 of end chunk: 100 bytes of data make 8 + 25 + 112 + 12 = 157. The lambda below does
    // not check bounds, so a chunk added here must be counted too.
    std::vector<std::byte> file(kSignature.size() + 25 + size + 12 * chunks + 12);
    std::byte* at = file.data();
    std::memcpy(at, kSignature.data(), kSignature.size());
    at += kSignature.size();
    // Writes one chunk at `at` and moves `at` past it. The CRC is read from the type and data just
    // copied, so it has to come last.
    const auto chunk = [&](const char* type, const std::uint8_t* bytes, std::size_t length) {
        putBigEndian32(at, static_cast<std::uint32_t>(length));
        std::memcpy(at + 4, type, 4);
        if (length > 0) std::memcpy(at + 8, bytes, length);
        putBigEndian32(at + 8 + length, crcOf(at + 4, length + 4));
        at += 12 + length;
    };
    // The last three bytes stay 0, for deflate, the standard filters and no interlacing, which is
    // how encode lays out its pixels.
    std::array<std::uint8_t, 13> header{};
    putBigEndian32(reinterpret_cast<std::byte*>(header.data()),
                   static_cast<std::uint32_t>(settings.width));
    putBigEndian32(reinterpret_cast<std::byte*>(header.data() + 4),
                   static_cast<std::uint32_t>(settings.height));
    header[8] = static_cast<std::uint8_t>(settings.bits);
    header[9] = settings.channels == 4 ? 6 : 2;
    chunk("IHDR", header.data(), header.size());
    for (std::size_t done = 0; done < size; done += kLargestChunk) {
        chunk("IDAT", data.data() + done, std::min<std::size_t>(kLargestChunk, size - done));
    }
    chunk("IEND", nullptr, 0);
    // Without data the size above counts a chunk that the loop does not write, and this cuts it
    // off.
    file.resize(static_cast<std::size_t>(at - file.data()));
    return file;
}

// The bytes of filtered rows the image data inflates to: every pass's rows, each with its
// filter byte. Refused when no memory could hold them.
std::size_t inflatedBytes(const Layout& layout)
{
    const std::span<const Pass> passes =
        layout.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
    std::size_t inflated = 0;
    for (const Pass& pass : passes) {
        const std::size_t columns = passSpan(layout.width, pass.x0, pass.dx);
        const std::size_t rows = passSpan(layout.height, pass.y0, pass.dy);
        // An empty pass has not even filter bytes in the stream: a 1 x 1 interlaced image holds
        // the first pass alone. deliverInterlaced skips by the same test.
        if (columns == 0 || rows == 0) continue;
        // With the filter byte, an 8-bit RGB row of 1920 pixels takes 5761 bytes, and 1080 of them
        // 6221880.
        const std::size_t rowBytes = layout.rowBytes(columns) + 1;
        // Divides instead of multiplying, so that the test cannot overflow itself. rowBytes is at
        // least 2 here.
        if (rows > (std::numeric_limits<std::size_t>::max() / 2 - inflated) / rowBytes) {
            throw PngError("its header claims more pixels than memory holds");
        }
        inflated += rows * rowBytes;
    }
    return inflated;
}

// The image data's zlib stream inflated whole by libdeflate into `rows`, which it must fill
// exactly; read in place when it is one chunk, else joined first.
void inflateWhole(const Layout& layout, CodecBuffer& rows)
{
    std::span<const std::byte> stream = layout.imageData.front();
    std::size_t total = 0;
    for (const auto& piece : layout.imageData) total += piece.size();
    // `stream` may point into this buffer, so it must last until the stream is inflated.
    CodecBuffer joined(layout.imageData.size() > 1 ? total : 0);
    if (layout.imageData.size() > 1) {
        std::size_t at = 0;
        for (const auto& piece : layout.imageData) {
            std::memcpy(joined.data() + at, piece.data(), piece.size());
            at += piece.size();
        }
        stream = std::as_bytes(std::span<const std::uint8_t>(joined.data(), total));
    }
    // Given null for the size produced, libdeflate reports success only when the output fills
    // rows.size() exactly, and short output when it is less.
    switch (libdeflate_zlib_decompress(&decompressor(), stream.data(), stream.size(), rows.data(),
                                       rows.size(), nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return;
    case LIBDEFLATE_SHORT_OUTPUT:
        throw PngError("its image data ends before its last row");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        throw PngError("its image data runs past its last row");
    default:
        throw PngError("its image data is corrupt");
    }
}

// The seven passes of an interlaced image, inflated whole into `rows`, unfiltered in place and
// put together before any row goes to the sink.
void deliverInterlaced(const Layout& layout, const RowExpander& expander, std::uint8_t* rows,
                       const RowSink& sink)
{
    const std::size_t width = layout.width;
    const std::size_t height = layout.height;
    const std::size_t outRow = expander.outputBytes(width);
    const std::size_t pixelBytes = expander.outputBytes(1);
    std::vector<std::uint8_t> out(outRow * height);
    // Wide enough for each pass, as none has more columns than the image.
    std::vector<std::byte> passRow(outRow);
    std::size_t at = 0;
    for (const Pass& pass : kAdam7) {
        const std::size_t columns = passSpan(width, pass.x0, pass.dx);
        const std::size_t passRows = passSpan(height, pass.y0, pass.dy);
        if (columns == 0 || passRows == 0) continue;
        const std::size_t rowBytes = layout.rowBytes(columns);
        // Each pass is filtered as an image of its own, so its first row has none above it.
        const std::uint8_t* previous = nullptr;
        for (std::size_t r = 0; r < passRows; ++r) {
            std::uint8_t* row = rows + at;
            unfilter(row + 1, previous, rowBytes, layout.filterStep(), row[0]);
            previous = row + 1;
            at += rowBytes + 1;
            expander.expand(row + 1, columns, passRow.data());
            // Pixel i of row r goes to column x0 + i * dx of row y0 + r * dy: in the fourth pass,
            // {2, 0, 4, 4}, pixel 1 of row 1 lands at column 6 of row 4.
            std::uint8_t* target = out.data() + (pass.y0 + r * pass.dy) * outRow;
            for (std::size_t i = 0; i < columns; ++i) {
                std::memcpy(target + (pass.x0 + i * pass.dx) * pixelBytes,
                            passRow.data() + i * pixelBytes, pixelBytes);
            }
        }
    }
    // One call with all the rows, so a sink must accept more than kRowsPerStrip at a time.
    sink(0, static_cast<int>(height), reinterpret_cast<const std::byte*>(out.data()));
}

}  // namespace

// Looks at four bytes only, so a file whose line endings were changed further on still counts as
// PNG, and parse can then say that its signature is damaged.
bool startsAsPng(std::span<const std::byte> file)
{
    return file.size() >= 4 && std::memcmp(file.data(), kSignature.data(), 4) == 0;
}

Header readHeader(std::span<const std::byte> file)
{
    return parse(file, true).header();
}

void decode(std::span<const std::byte> file, const Header& header, const RowSink& sink,
            std::size_t inflateWholeUpTo)
{
    const Layout layout = parse(file, false);
    // `header` is expected to be what readHeader gave for these bytes. Only channels and bits are
    // compared; the width and height used are the file's own.
    if (layout.header().channels != header.channels || layout.header().bits != header.bits) {
        throw PngError("its chunks say two different things about its pixels");
    }
    const std::size_t inflated = inflatedBytes(layout);
    const RowExpander expander(layout);
    // Interlaced images are inflated whole however large: every pass spans the whole image,
    // which is put together before any row goes to the sink.
    if (!layout.interlaced && inflated > inflateWholeUpTo) {
        decodeStreamed(layout, expander, sink);
        return;
    }
    // The buffer is the call's own: a worker holds it only while it decodes, not while it
    // encodes or waits.
    CodecBuffer rows(inflated);
    // The whole stream, its checksum included, has been verified before the sink gets its first
    // row, unlike in decodeStreamed.
    inflateWhole(layout, rows);
    if (layout.interlaced) {
        deliverInterlaced(layout, expander, rows.data(), sink);
        return;
    }
    std::vector<std::uint8_t> strip(expander.outputBytes(layout.width) * kRowsPerStrip);
    deliverRows(layout, expander, rows.data(), 0, layout.height, nullptr, strip, sink);
}

// Returns an empty vector when the source stops, which is how a caller tells that from a finished
// file. Levels outside 0 to 9 are clamped: 12 is written as 9, and -1 as 0 with its rows
// unfiltered.
std::vector<std::byte> encode(const EncodeSettings& settings, const RowSource& source)
{
    const RowFilter filter(settings);
    const int level = std::clamp(settings.level, 0, 9);
    CodecBuffer filtered(filter.height() * (filter.rowBytes() + 1));
    if (!filter.rows(source, filtered.data(), 0, filter.height())) return {};
    libdeflate_compressor& deflate = compressor(level);
    // The bound is libdeflate's worst case for this many bytes, so there is room even when the
    // pixels do not shrink. A result of 0 means that the output did not fit.
    CodecBuffer compressed(libdeflate_zlib_compress_bound(&deflate, filtered.size()));
    const std::size_t size = libdeflate_zlib_compress(&deflate, filtered.data(), filtered.size(),
                                                      compressed.data(), compressed.size());
    if (size == 0) throw PngError("the compressed pixels did not fit their buffer");
    return pngFile(settings, {compressed.data(), size});
}

}  // namespace vekt::image_files::png
