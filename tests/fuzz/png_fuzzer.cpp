// libFuzzer target of the PNG reader alone (cli/image_files_png.cpp), below OpenImageIO and the
// module: any bytes are refused with PngError or decoded into exactly the rows the header
// claims, each handed over once, within the image. Its seeds are the PNG files among the
// command-line fuzzer's (the first two bytes of each are that fuzzer's, and ignored here).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cli/image_files_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vekt::cli::png;
    std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    if (file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0 && static_cast<unsigned char>(file[1]) == 0) {
        file = file.subspan(2);
    }
    try {
        const Header header = readHeader(file);
        // The program refuses more than this before decoding; so does the fuzzer, for speed.
        if (header.width * header.height > (1 << 22)) return 0;
        const std::size_t rowBytes = static_cast<std::size_t>(header.width) *
                                     static_cast<std::size_t>(header.channels * header.bits / 8);
        long long next = 0;
        decode(file, header, [&](int top, int rows, const std::byte* pixels) {
            if (top != next || rows < 1 || top + rows > header.height) __builtin_trap();
            volatile std::byte last = pixels[static_cast<std::size_t>(rows) * rowBytes - 1];
            (void)last;
            next = top + rows;
        });
        if (next != header.height) __builtin_trap();
    } catch (const PngError&) {
    }
    return 0;
}
