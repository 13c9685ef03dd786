// libFuzzer target of the PNG reader alone (image_files/image_files_png.cpp), below OpenImageIO and
// the module: any bytes are refused with PngError or decoded into exactly the rows the header
// claims, each handed over once, within the image; inflated whole or a strip at a time (as
// huge images are), a file read both ways gives the same rows. Its seeds are the PNG files
// among the command-line fuzzer's (the first two bytes of each are that fuzzer's, and ignored
// here).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_files/image_files_png.h"

namespace {

using namespace vekt::image_files::png;

// The rows the file decodes to, or nothing when it is refused.
std::optional<std::vector<std::byte>> decodedRows(std::span<const std::byte> file, const Header& header,
                                                  std::size_t inflateWholeUpTo)
{
    const std::size_t rowBytes = static_cast<std::size_t>(header.width) *
                                 static_cast<std::size_t>(header.channels * header.bits / 8);
    std::vector<std::byte> rows;
    long long next = 0;
    try {
        decode(
            file, header,
            [&](int top, int count, const std::byte* pixels) {
                if (top != next || count < 1 || top + count > header.height) __builtin_trap();
                rows.insert(rows.end(), pixels, pixels + static_cast<std::size_t>(count) * rowBytes);
                next = top + count;
            },
            inflateWholeUpTo);
    } catch (const PngError&) {
        return std::nullopt;
    }
    if (next != header.height) __builtin_trap();
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    if (file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0 && static_cast<unsigned char>(file[1]) == 0) {
        file = file.subspan(2);
    }
    Header header;
    try {
        header = readHeader(file);
    } catch (const PngError&) {
        return 0;
    }
    // The program refuses more than this before decoding; so does the fuzzer, for speed.
    if (header.width * header.height > (1 << 22)) return 0;
    const auto whole = decodedRows(file, header, kInflateWholeUpTo);
    const auto streamed = decodedRows(file, header, 0);
    // libdeflate and zlib may differ on which broken streams they refuse, not on what a stream
    // both accept holds.
    if (whole && streamed && *whole != *streamed) __builtin_trap();
    return 0;
}
