#include "image_files/image_files.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/window_limits.h"
#include "image_files/image_files_png.h"
#include "image_files/partial_file.h"
#include "image_files/pixel_rows.h"

namespace vekt::image_files {

namespace {

namespace oiio = OIIO;

// Rows decoded or encoded at a time: a strip of a frame's width stays in the cache between the
// codec and the image.
constexpr int kRowsPerStrip = 16;

// The device of the render in progress, whose largest image may be smaller than the host's.
std::mutex deviceLimitMutex;
std::optional<host::DeviceInfo> deviceLimit;

// Threads a file's codec may use, and OpenEXR's pool for all files, as useCoresForFiles set.
std::atomic<int> threadsPerFile{1};
std::atomic<int> openExrThreads{1};

// OpenEXR's pool: while frames are read and written on workers of their own, a pool on top
// of them only adds buffers and hand-offs (none: -1); a lone frame shares its chunks out.
void setOpenExrThreads(int threads)
{
    oiio::attribute("exr_threads", threads > 1 ? threads : -1);
}

// One frame's pixel conversions are too small for OpenImageIO's thread pool: handing them out
// costs several times what it saves.
void convertOnThisThread()
{
    static std::once_flag set;
    std::call_once(set, [] {
        oiio::attribute("threads", 1);
        setOpenExrThreads(openExrThreads);
    });
}

// Rows a strip of scanline reads and writes takes: one chunk of OpenEXR's a thread.
int rowsPerStrip()
{
    return kRowsPerStrip * std::max(1, threadsPerFile.load());
}

host::PixelDepth depthOf(oiio::TypeDesc format)
{
    switch (format.basetype) {
    case oiio::TypeDesc::UINT8:
    case oiio::TypeDesc::INT8:
        return host::PixelDepth::Byte;
    case oiio::TypeDesc::UINT16:
    case oiio::TypeDesc::INT16:
        return host::PixelDepth::Short;
    case oiio::TypeDesc::HALF:
        return host::PixelDepth::Half;
    default:
        return host::PixelDepth::Float;
    }
}

oiio::TypeDesc formatOf(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        return oiio::TypeDesc::UINT8;
    case host::PixelDepth::Short:
        return oiio::TypeDesc::UINT16;
    case host::PixelDepth::Half:
        return oiio::TypeDesc::HALF;
    case host::PixelDepth::Float:
        return oiio::TypeDesc::FLOAT;
    }
    return oiio::TypeDesc::FLOAT;
}

// OpenImageIO's messages may run over several lines, each adding to the one before.
std::string reason(std::string message)
{
    for (auto at = message.find('\n'); at != std::string::npos; at = message.find('\n')) {
        message.replace(at, 1, "; ");
    }
    while (message.ends_with("; ") || message.ends_with(' ')) message.pop_back();
    return message.empty() ? "the file is cut short or corrupt" : message;
}

// A DPX header's count of user-data bytes, which OpenImageIO's reader takes as the length of an
// array without looking: one past the file (or negative) stops the program on its assertion.
void checkDpxUserData(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[36] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    const bool bigEndian = std::memcmp(header, "SDPX", 4) == 0;
    if (!bigEndian && std::memcmp(header, "XPDS", 4) != 0) return;
    const auto word = [&](int at) {
        const unsigned char* b = header + at;
        return bigEndian ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                               std::uint32_t(b[2]) << 8 | b[3]
                         : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 |
                               std::uint32_t(b[1]) << 8 | b[0];
    };
    const std::uint32_t userData = word(32);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // 0xffffffff is the format's "undefined"; OpenImageIO reads no user data then.
    if (userData == 0xffffffffu || error || userData <= size) return;
    throw FileError("cannot read " + path.string() + ": its header claims " +
                    std::to_string(userData) + " bytes of user data, more than the file's " +
                    std::to_string(size));
}

// An SGI header's bytes per channel and storage, which OpenImageIO's reader follows without
// looking: 0 bytes a channel makes it read through a null row.
void checkSgiHeader(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[6] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    if (header[0] != 0x01 || header[1] != 0xda) return;
    const int storage = header[2];
    const int bytesPerChannel = header[3];
    const int dimension = header[4] << 8 | header[5];
    if ((storage == 0 || storage == 1) && (bytesPerChannel == 1 || bytesPerChannel == 2) &&
        dimension >= 1 && dimension <= 3) {
        return;
    }
    throw FileError("cannot read " + path.string() + ": its SGI header names " +
                    std::to_string(bytesPerChannel) + " bytes a channel, storage " +
                    std::to_string(storage) + " and " + std::to_string(dimension) +
                    " dimensions, which no SGI image has");
}

// Opens a file for reading; null when the image library refuses it. Some of its readers throw
// on a header that claims more than they can hold (a GIF's screen of 64264 x 65529 pixels):
// that is the file's fault, told like any other refusal.
std::unique_ptr<oiio::ImageInput> openForReading(const std::filesystem::path& path,
                                                 const oiio::ImageSpec* config = nullptr)
{
    checkDpxUserData(path);
    checkSgiHeader(path);
    try {
        return oiio::ImageInput::open(path.string(), config);
    } catch (const std::exception& error) {
        throw FileError("cannot read " + path.string() + ": the image library could not open it (" +
                        error.what() + ")");
    }
}

std::unique_ptr<oiio::ImageOutput> writerFor(const std::filesystem::path& path)
{
    auto output = oiio::ImageOutput::create(path.string());
    if (!output) {
        oiio::geterror();
        const std::string extension = path.extension().string();
        throw FileError("cannot write " + path.string() + ": " +
                        (extension.empty()
                             ? std::string("the name has no extension to tell the image format")
                             : "no image format goes by \"" + extension + "\""));
    }
    return output;
}

void checkDestination(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
        throw FileError(
            "cannot write " + path.string() + ": the folder " + folder.string() +
            (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist"));
    }
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        throw FileError("cannot write " + path.string() + ": it is a folder");
    }
    // A device or a pipe would be replaced by a regular file, not written to.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw FileError("cannot write " + path.string() + ": it is not a regular file");
    }
}

void checkReadable(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw FileError(path.string() + " does not exist");
    if (std::filesystem::is_directory(status)) {
        throw FileError("cannot read " + path.string() + ": it is a folder");
    }
    // A device or a pipe may never end.
    if (!std::filesystem::is_regular_file(status)) {
        throw FileError("cannot read " + path.string() + ": it is not a regular file");
    }
}

void placeIn(oiio::ImageSpec& layout, const ImageWindows& windows, const oiio::ImageOutput& output)
{
    const bool negative = windows.x < 0 || windows.y < 0;
    if (output.supports("origin") && (!negative || output.supports("negativeorigin"))) {
        layout.x = windows.x;
        layout.y = windows.y;
    }
    if (output.supports("displaywindow") && windows.displayWidth > 0 && windows.displayHeight > 0) {
        layout.full_x = windows.displayX;
        layout.full_y = windows.displayY;
        layout.full_width = windows.displayWidth;
        layout.full_height = windows.displayHeight;
    }
}

// OpenImageIO writes to memory through its IOProxy; the few formats that cannot are written
// to an anonymous file in memory and read back.
template <typename WritePixels>
std::vector<std::byte> encodeThroughMemoryFile(const std::filesystem::path& path,
                                               const oiio::ImageSpec& layout,
                                               WritePixels writePixels)
{
    struct MemoryFile {
        int descriptor = memfd_create("vekt-encoded", MFD_CLOEXEC);
        MemoryFile() = default;
        MemoryFile(const MemoryFile&) = delete;
        MemoryFile& operator=(const MemoryFile&) = delete;
        ~MemoryFile()
        {
            if (descriptor >= 0) close(descriptor);
        }
    } memoryFile;
    const int descriptor = memoryFile.descriptor;
    const std::string memoryPath = "/proc/self/fd/" + std::to_string(descriptor);
    const auto fail = [&](std::string why) {
        for (auto at = why.find(memoryPath); at != std::string::npos; at = why.find(memoryPath)) {
            why.replace(at, memoryPath.size(), path.string());
        }
        throw FileError("cannot write " + path.string() + ": " + why);
    };
    if (descriptor < 0) fail(std::strerror(errno));
    auto output = writerFor(path);
    if (!output->open(memoryPath, layout)) fail(reason(output->geterror()));
    if (!writePixels(*output)) fail(reason(output->geterror()));
    if (!output->close()) fail(reason(output->geterror()));
    const off_t size = lseek(descriptor, 0, SEEK_END);
    if (size < 0) fail(std::strerror(errno));
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) fail(got < 0 ? std::strerror(errno) : "the encoded file ended early");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Nothing in the file may depend on when, where or under which temporary name it was written:
// a frame rendered again, in any chunking, is the same file to the byte.
void makeReproducible(oiio::ImageSpec& layout, std::string_view format,
                      const std::filesystem::path& target)
{
    // An empty time keeps the OpenEXR and TIFF writers from stamping the present one. (The FITS
    // writer stamps nothing unless given a time, and would misread an empty one; the RLA writer
    // stamps the present time whatever it is given.)
    if (format == "openexr" || format == "tiff") layout.attribute("DateTime", "");
    // The SGI writer leaves its image-name field uninitialised unless it is given one.
    if (format == "sgi") layout.attribute("ImageDescription", target.filename().string());
    // Written through a file in memory, the HEIF writer can no longer tell from the name that an
    // .avif file is to be AV1.
    std::string extension = target.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (format == "heif" && extension == ".avif") layout.attribute("compression", "avif");
}

// The buffer a thread's strips of rows pass through on their way into or out of an image, kept
// from one file to the next.
std::byte* stripBuffer(std::size_t bytes)
{
    thread_local std::vector<std::byte> buffer;
    if (buffer.size() < bytes) buffer.resize(bytes);
    return buffer.data();
}

// The encoder's output of this thread's last file, its memory kept for the next.
std::vector<unsigned char>& encodedBuffer()
{
    thread_local std::vector<unsigned char> encoded;
    encoded.clear();
    return encoded;
}

// Decodes the file's first `layout.count` channels at `format` into the image: in strips straight
// from the decoder where the file holds just those channels at that format, else whole and
// converted by OpenImageIO.
void readPixelsAsStored(oiio::ImageInput& input, const std::filesystem::path& path,
                        const FileChannels& layout, oiio::TypeDesc format, host::Image& image);

// Some of the image library's readers throw where a file claims what they cannot hold (an SGI
// file's rows): that is the file's fault, told like any other refusal. Running out of memory is
// not, and stays what it is.
void readPixels(oiio::ImageInput& input, const std::filesystem::path& path,
                const FileChannels& layout, oiio::TypeDesc format, host::Image& image)
{
    try {
        readPixelsAsStored(input, path, layout, format, image);
    } catch (const FileError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw FileError("cannot read " + path.string() + ": the image library could not read it (" +
                        error.what() + ")");
    }
}

void readPixelsAsStored(oiio::ImageInput& input, const std::filesystem::path& path,
                        const FileChannels& layout, oiio::TypeDesc format, host::Image& image)
{
    const oiio::ImageSpec& stored = input.spec();
    const std::size_t rowBytes = fileRowBytes(image, layout.count);
    const auto fail = [&] {
        throw FileError("cannot read " + path.string() + ": " + reason(input.geterror()));
    };
    const bool native = stored.format == format && stored.channelformats.empty() &&
                        stored.nchannels == layout.count && stored.tile_width == 0;
    // A file cut short may read "successfully", the rest left grey, with only a warning.
    if (!native) {
        std::vector<std::byte> whole(rowBytes * static_cast<std::size_t>(image.height()));
        if (!input.read_image(0, 0, 0, layout.count, format, whole.data()) || input.has_error()) {
            fail();
        }
        storeFileRows(image, 0, image.height(), whole.data(), layout);
        return;
    }
    const int stripRows = rowsPerStrip();
    std::byte* strip = stripBuffer(rowBytes * static_cast<std::size_t>(stripRows));
    for (int top = 0; top < image.height(); top += stripRows) {
        const int rows = std::min(stripRows, image.height() - top);
        if (!input.read_native_scanlines(0, 0, stored.y + top, stored.y + top + rows, 0, strip) ||
            input.has_error()) {
            fail();
        }
        storeFileRows(image, top, rows, strip, layout);
    }
}

// OpenImageIO's IFF reader fills the tiles a file has and leaves the rest of the image as the
// memory was: a header claiming more pixels than the file's tiles cover is refused here. Each
// RGBA tile names its corners; together they must make the grid of the header's size once.
std::optional<std::string> iffTilesProblem(const std::filesystem::path& path,
                                           const oiio::ImageSpec& header)
{
    std::ifstream file(path, std::ios::binary);
    const auto numberAt = [&](std::uint64_t at, int bytes) -> std::optional<std::uint32_t> {
        unsigned char value[4] = {};
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(value), bytes)) return std::nullopt;
        std::uint32_t number = 0;
        for (int i = 0; i < bytes; ++i) number = number << 8 | value[i];
        return number;
    };
    const auto idAt = [&](std::uint64_t at) { return numberAt(at, 4).value_or(0); };
    constexpr auto id = [](const char(&name)[5]) {
        return std::uint32_t(static_cast<unsigned char>(name[0])) << 24 |
               std::uint32_t(static_cast<unsigned char>(name[1])) << 16 |
               std::uint32_t(static_cast<unsigned char>(name[2])) << 8 |
               std::uint32_t(static_cast<unsigned char>(name[3]));
    };
    const auto aligned = [](std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); };
    const std::uint64_t tileWidth = header.tile_width > 0 ? std::uint64_t(header.tile_width) : 64;
    const std::uint64_t tileHeight =
        header.tile_height > 0 ? std::uint64_t(header.tile_height) : 64;
    const auto width = static_cast<std::uint64_t>(header.width);
    const auto height = static_cast<std::uint64_t>(header.height);
    const std::uint64_t columns = (width + tileWidth - 1) / tileWidth;
    const std::uint64_t rows = (height + tileHeight - 1) / tileHeight;
    std::vector<bool> covered(columns * rows, false);
    std::uint64_t found = 0;
    const std::string claim =
        "its header claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels, ";
    const auto form = numberAt(4, 4);
    if (idAt(0) != id("FOR4") || !form || idAt(8) != id("CIMG")) return std::nullopt;
    const std::uint64_t end = 8 + std::uint64_t(*form);
    for (std::uint64_t at = 12; at + 8 <= end;) {
        const auto size = numberAt(at + 4, 4);
        if (!size) break;
        if (idAt(at) == id("FOR4") && idAt(at + 8) == id("TBMP")) {
            const std::uint64_t tilesEnd = at + 8 + *size;
            for (std::uint64_t tile = at + 12; tile + 8 <= tilesEnd;) {
                const auto tileSize = numberAt(tile + 4, 4);
                if (!tileSize) break;
                if (idAt(tile) == id("RGBA") && *tileSize >= 8) {
                    const auto x1 = numberAt(tile + 8, 2), y1 = numberAt(tile + 10, 2);
                    const auto x2 = numberAt(tile + 12, 2), y2 = numberAt(tile + 14, 2);
                    if (!x1 || !y1 || !x2 || !y2) break;
                    const bool onGrid = *x1 % tileWidth == 0 && *y1 % tileHeight == 0 &&
                                        *x1 < width && *y1 < height &&
                                        *x2 == std::min(*x1 + tileWidth, width) - 1 &&
                                        *y2 == std::min(*y1 + tileHeight, height) - 1;
                    if (!onGrid) {
                        return claim + "and a tile covers " + std::to_string(*x1) + "," +
                               std::to_string(*y1) + " to " + std::to_string(*x2) + "," +
                               std::to_string(*y2);
                    }
                    const std::uint64_t cell = *y1 / tileHeight * columns + *x1 / tileWidth;
                    if (covered[cell]) return claim + "and two tiles cover the same pixels";
                    covered[cell] = true;
                    ++found;
                }
                tile += 8 + aligned(*tileSize);
            }
        }
        at += 8 + aligned(*size);
    }
    if (found == covered.size()) return std::nullopt;
    return claim + "which take " + std::to_string(covered.size()) + " tiles, and it has " +
           std::to_string(found);
}

// The whole of a PNG file, no larger than the largest its header's pixels could take, so that a
// small image claiming a huge file holds no memory.
std::vector<std::byte> readPngFile(const std::filesystem::path& path)
{
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot read " + path.string() + ": " + why);
    };
    struct Descriptor {
        int value;
        ~Descriptor()
        {
            if (value >= 0) close(value);
        }
    } file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.value < 0) fail(std::strerror(errno));
    struct stat status {};
    if (fstat(file.value, &status) != 0) fail(std::strerror(errno));
    std::vector<std::byte> bytes;
    const auto readAt = [&](std::size_t from, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(file.value, bytes.data() + from + done, count - done,
                                      static_cast<off_t>(from + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail(std::strerror(errno));
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    };
    // The signature and the header chunk: its size and bits a pixel.
    constexpr std::size_t kHeaderEnd = 33;
    bytes.resize(kHeaderEnd);
    const std::size_t start = readAt(0, kHeaderEnd);
    if (start < kHeaderEnd) {
        bytes.resize(start);
        return bytes;
    }
    const auto number = [&](std::size_t at) {
        return static_cast<unsigned long long>(bytes[at]) << 24 |
               static_cast<unsigned long long>(bytes[at + 1]) << 16 |
               static_cast<unsigned long long>(bytes[at + 2]) << 8 |
               static_cast<unsigned long long>(bytes[at + 3]);
    };
    // Eight bytes a pixel is the most PNG has; deflate's stored blocks add a little, and the
    // metadata chunks of other programs (profiles, text, thumbnails) are allowed for.
    constexpr unsigned long long kRoomForMetadata = 64ULL << 20;
    // Sides past any the program reads are cut, so that the product cannot overflow.
    const unsigned long long pixels =
        std::min(number(16), 1ULL << 24) * std::min(number(20), 1ULL << 24);
    const unsigned long long largest = pixels * 9 + number(20) * 2 + kRoomForMetadata;
    const auto size = static_cast<unsigned long long>(status.st_size);
    if (size > largest) {
        fail("the PNG file is " + std::to_string(size) +
             " bytes, more than its header's pixels could take");
    }
    bytes.resize(static_cast<std::size_t>(size));
    bytes.resize(kHeaderEnd + readAt(kHeaderEnd, bytes.size() - kHeaderEnd));
    return bytes;
}

bool startsAsPng(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::byte start[4] = {};
    return file.read(reinterpret_cast<char*>(start), sizeof start) && png::startsAsPng(start);
}

LoadedImage readPng(const std::filesystem::path& path, host::Image spare)
{
    const std::vector<std::byte> file = readPngFile(path);
    try {
        const png::Header header = png::readHeader(file);
        if (auto problem = sizeProblem(header.width, header.height)) {
            throw FileError("cannot read " + path.string() + ": " + *problem);
        }
        const host::PixelDepth depth =
            header.bits == 16 ? host::PixelDepth::Short : host::PixelDepth::Byte;
        const host::Bounds bounds{0, 0, static_cast<int>(header.width),
                                  static_cast<int>(header.height)};
        host::Image image =
            spare.depth() == depth && spare.bounds() == bounds && spare.components() == 4
                ? std::move(spare)
                : host::Image(depth, bounds);
        const FileChannels layout = fileChannels(header.channels, header.channels < 3 ? 1 : 3);
        png::decode(file, header, [&](int top, int rows, const std::byte* pixels) {
            storeFileRows(image, top, rows, pixels, layout);
        });
        return {std::move(image), depth, true, header.hasAlpha()};
    } catch (const png::PngError& error) {
        throw FileError("cannot read " + path.string() + ": " + error.what());
    }
}
}  // namespace

LoadedImage readImage(const std::filesystem::path& path)
{
    return readImage(path, host::Image());
}

LoadedImage readImage(const std::filesystem::path& path, host::Image spare)
{
    checkReadable(path);
    if (startsAsPng(path)) return readPng(path, std::move(spare));
    convertOnThisThread();
    oiio::ImageSpec keepAlphaAsStored;
    keepAlphaAsStored.attribute("oiio:UnassociatedAlpha", 1);
    auto input = openForReading(path, &keepAlphaAsStored);
    if (!input) throw FileError("cannot read " + path.string() + ": " + reason(oiio::geterror()));
    const oiio::ImageSpec& stored = input->spec();
    const int channels = stored.nchannels;
    if (auto problem = sizeProblem(stored.width, stored.height)) {
        throw FileError("cannot read " + path.string() + ": " + *problem);
    }
    if (channels < 1 || channels > 64) {
        throw FileError("cannot read " + path.string() + ": it has " + std::to_string(channels) +
                        " channels");
    }
    // A volume's slices would not fit a frame's memory; rendering one slice would hide the rest.
    if (stored.depth > 1) {
        throw FileError("cannot read " + path.string() + ": it is a volume " +
                        std::to_string(stored.depth) + " slices deep, and frames are flat images");
    }
    if (std::string_view(input->format_name()) == "iff") {
        if (auto problem = iffTilesProblem(path, stored)) {
            throw FileError("cannot read " + path.string() + ": " + *problem);
        }
    }
    // Read at the file's own depth, so that an upload at that depth is one copy.
    const host::PixelDepth depth = depthOf(stored.format);
    const host::Bounds bounds{0, 0, stored.width, stored.height};
    host::Image image =
        spare.depth() == depth && spare.bounds() == bounds && spare.components() == 4
            ? std::move(spare)
            : host::Image(depth, bounds);
    const int alpha = stored.alpha_channel >= 0 ? stored.alpha_channel : (channels < 3 ? 1 : 3);
    FileChannels layout = fileChannels(channels, alpha);
    // Only the channels up to the last the image takes are decoded.
    layout.count = std::max(layout.blue, layout.alpha) + 1;
    readPixels(*input, path, layout, formatOf(depth), image);
    return {std::move(image), depth, stored.get_int_attribute("oiio:UnassociatedAlpha") != 0,
            layout.alpha >= 0};
}

host::PixelDepth depthHeld(const std::filesystem::path& path, host::PixelDepth depth)
{
    using enum host::PixelDepth;
    const std::string format = writerFor(path)->format_name();
    const bool integer = depth == Byte || depth == Short;
    if (format == "png" || format == "dpx" || format == "sgi" || format == "pnm") {
        return integer ? depth : Short;
    }
    if (format == "jpeg" || format == "bmp" || format == "targa" || format == "gif" ||
        format == "ico" || format == "webp") {
        return Byte;
    }
    // Half holds every 8-bit level exactly; 16-bit levels need float.
    if (format == "openexr") return depth == Byte ? Half : depth == Short ? Float : depth;
    if (format == "hdr") return Float;
    return depth;
}

void checkWritable(const std::filesystem::path& path)
{
    checkDestination(path);
    writerFor(path);
}

std::optional<std::string> sizeProblem(long long width, long long height)
{
    const std::string limit = "the largest image is " + std::to_string(host::kLargestWindowSide) +
                              " pixels a side and " + std::to_string(host::kLargestWindowPixels) +
                              " pixels in all";
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width < 1 || height < 1) return "its size is " + size;
    if (width > host::kLargestWindowSide || height > host::kLargestWindowSide ||
        width * height > host::kLargestWindowPixels) {
        return "it is " + size + " pixels, and " + limit;
    }
    std::lock_guard lock(deviceLimitMutex);
    if (deviceLimit) {
        if (auto beyond = host::beyondLargestImage(*deviceLimit, width, height)) {
            return "it is " + size + " pixels, " + *beyond;
        }
    }
    return std::nullopt;
}

DeviceImageLimit::DeviceImageLimit(const host::DeviceInfo& device)
{
    std::lock_guard lock(deviceLimitMutex);
    deviceLimit = device;
}

DeviceImageLimit::~DeviceImageLimit()
{
    std::lock_guard lock(deviceLimitMutex);
    deviceLimit.reset();
}

namespace {

// A PNG file's offset in pixels (oFFs), read from the chunks ahead of its pixels as OpenImageIO
// reads it: the data window moved, the display window left at the origin.
std::optional<ImageWindows> pngWindows(const std::filesystem::path& path)
{
    constexpr std::size_t kLargestHead = 1 << 20;
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> head(kLargestHead);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    const auto number = [&](std::size_t at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
               std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
    };
    if (head.size() < 33) return std::nullopt;
    const auto width = static_cast<int>(std::min<std::uint32_t>(number(16), 1u << 30));
    const auto height = static_cast<int>(std::min<std::uint32_t>(number(20), 1u << 30));
    for (std::size_t at = 8; head.size() - at >= 12;) {
        const std::size_t length = number(at);
        const std::string type(reinterpret_cast<const char*>(head.data() + at + 4), 4);
        if (type == "IDAT" || type == "IEND" || length > head.size() - at - 12) break;
        if (type == "oFFs" && length == 9 && head[at + 16] == 0) {
            const auto x = static_cast<std::int32_t>(number(at + 8));
            const auto y = static_cast<std::int32_t>(number(at + 12));
            if (x == 0 && y == 0) return std::nullopt;
            return ImageWindows{x, y, 0, 0, width, height};
        }
        at += 12 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageWindows> readWindows(const std::filesystem::path& path)
{
    // Never through libpng, which would print its own lines for a file the reader refused.
    if (startsAsPng(path)) return pngWindows(path);
    std::unique_ptr<oiio::ImageInput> input;
    try {
        input = openForReading(path);
    } catch (const FileError&) {
        return std::nullopt;  // the read that follows says why
    }
    if (!input) {
        oiio::geterror();
        return std::nullopt;
    }
    const oiio::ImageSpec& header = input->spec();
    const ImageWindows windows{header.x,      header.y,          header.full_x,
                               header.full_y, header.full_width, header.full_height};
    const ImageWindows plain{0, 0, 0, 0, header.width, header.height};
    if (windows == plain) return std::nullopt;
    return windows;
}

namespace {

// The file opened for its header; null when the image library cannot read it, whose read of the
// pixels says why.
std::unique_ptr<oiio::ImageInput> headerOf(const std::filesystem::path& path)
{
    try {
        std::unique_ptr<oiio::ImageInput> input = openForReading(path);
        if (!input) oiio::geterror();
        return input;
    } catch (const FileError&) {
        return nullptr;
    }
}

// The PNG's width, height and bit depth, from the IHDR chunk that starts every PNG file.
std::optional<std::size_t> pngDecodedBytes(const std::filesystem::path& path)
{
    std::array<unsigned char, 26> head{};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()) ||
        std::string_view(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR") {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at) {
        return std::size_t{head[at]} << 24 | std::size_t{head[at + 1]} << 16 |
               std::size_t{head[at + 2]} << 8 | head[at + 3];
    };
    constexpr auto kLargestSide = static_cast<std::size_t>(host::kLargestWindowSide);
    if (number(16) > kLargestSide || number(20) > kLargestSide) return std::nullopt;
    return number(16) * number(20) * 4 * (head[24] > 8 ? 2 : 1);
}

}  // namespace

std::optional<std::size_t> readDecodedBytes(const std::filesystem::path& path)
{
    if (startsAsPng(path)) return pngDecodedBytes(path);
    const std::unique_ptr<oiio::ImageInput> input = headerOf(path);
    if (!input) return std::nullopt;
    const oiio::ImageSpec& header = input->spec();
    if (header.width <= 0 || header.height <= 0 || header.width > host::kLargestWindowSide ||
        header.height > host::kLargestWindowSide) {
        return std::nullopt;
    }
    // Channels of several types are read at the widest.
    const host::PixelDepth depth =
        header.channelformats.empty() ? depthOf(header.format) : host::PixelDepth::Float;
    return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height) * 4 *
           host::bytesPerComponent(depth);
}

std::optional<double> readFramesPerSecond(const std::filesystem::path& path)
{
    constexpr double kFastest = 1000.0;
    if (startsAsPng(path)) return std::nullopt;  // PNG states no rate
    const std::unique_ptr<oiio::ImageInput> input = headerOf(path);
    if (!input) return std::nullopt;
    const oiio::ImageSpec& header = input->spec();
    double rate = 0.0;
    if (const oiio::ParamValue* stated = header.find_attribute("FramesPerSecond")) {
        if (stated->type() == oiio::TypeRational) {
            const int* ratio = static_cast<const int*>(stated->data());
            if (ratio[1] != 0) rate = static_cast<double>(ratio[0]) / ratio[1];
        } else {
            rate = stated->get_float();
        }
    } else {
        rate = header.get_float_attribute("dpx:FrameRate", 0.0f);
    }
    if (!std::isfinite(rate) || rate <= 0.0 || rate > kFastest) return std::nullopt;
    return rate;
}

namespace {

// An encoder's output streamed into a partial file instead of held in memory. Its failures
// (a full disk) are kept and thrown once the encoder has given up, never through it.
class PartialFileOutput : public oiio::Filesystem::IOProxy {
public:
    explicit PartialFileOutput(PartialFile& file) : IOProxy("", Write), file_(file) {}
    const char* proxytype() const override { return "vekt-partial"; }
    std::size_t write(const void* data, std::size_t size) override
    {
        std::lock_guard lock(mutex_);
        const std::size_t written = writeAt(data, size, m_pos);
        m_pos += static_cast<std::int64_t>(written);
        return written;
    }
    std::size_t pwrite(const void* data, std::size_t size, std::int64_t offset) override
    {
        std::lock_guard lock(mutex_);
        return writeAt(data, size, offset);
    }
    std::size_t size() const override { return static_cast<std::size_t>(end_); }
    // Throws the first failure, if there was one.
    void check() const
    {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::size_t writeAt(const void* data, std::size_t size, std::int64_t offset)
    {
        if (failure_ || offset < 0) return 0;
        try {
            file_.writeAt({static_cast<const std::byte*>(data), size},
                          static_cast<std::uint64_t>(offset));
        } catch (...) {
            failure_ = std::current_exception();
            return 0;
        }
        end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
        return size;
    }

    PartialFile& file_;
    std::mutex mutex_;
    std::int64_t end_ = 0;
    std::exception_ptr failure_;
};

// The PNG writer's default level, as libpng's.
constexpr int kPngLibraryDefaultCompression = 6;

// As encodeWith, for PNG files, written by our own framing.
std::optional<EncodedImage> encodePng(const host::Image& image, const WriteSettings& settings,
                                      int channels, bool onlyIfOpaque)
{
    using enum host::PixelDepth;
    const host::PixelDepth wanted = settings.fileDepth.value_or(image.depth());
    const host::PixelDepth depth = wanted == Byte ? Byte : Short;
    // Half and float images, and the rare change between 8 and 16 bits, are converted whole.
    std::optional<host::Image> converted;
    if (image.depth() != depth) converted = host::convert(image, depth);
    const host::Image& source = converted ? *converted : image;
    png::EncodeSettings encoding;
    encoding.width = source.width();
    encoding.height = source.height();
    encoding.channels = channels;
    encoding.bits = depth == Byte ? 8 : 16;
    encoding.level = settings.pngCompression.value_or(kPngLibraryDefaultCompression);
    const bool unpremultiply = !settings.straightAlpha && channels == 4;
    const std::size_t pixelsPerStrip = static_cast<std::size_t>(source.width());
    std::vector<std::byte> bytes = png::encode(encoding, [&](int top, int rows, std::byte* pixels) {
        if (!loadFileRows(source, top, rows, channels, pixels) && onlyIfOpaque) return false;
        if (!unpremultiply) return true;
        const std::size_t count = pixelsPerStrip * static_cast<std::size_t>(rows);
        // PNG holds straight colours: divided by alpha, rounded down, as libpng's writers do.
        const auto divide = [count](auto* samples, unsigned most) {
            for (std::size_t i = 0; i < count; ++i, samples += 4) {
                const unsigned alpha = samples[3];
                if (alpha == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    const unsigned value = samples[c] * most / alpha;
                    samples[c] = static_cast<std::remove_reference_t<decltype(*samples)>>(
                        std::min(most, value));
                }
            }
        };
        if (depth == Byte) {
            divide(reinterpret_cast<std::uint8_t*>(pixels), 0xFFu);
        } else {
            divide(reinterpret_cast<std::uint16_t*>(pixels), 0xFFFFu);
        }
        return true;
    });
    if (bytes.empty()) return std::nullopt;
    return EncodedImage{std::move(bytes), WrittenImage{depth, channels}};
}

// The image's rows packed for an image library's writer, leaving out alpha where it is not
// written. With `onlyIfOpaque`, once an alpha left out is not opaque white the rest is packed as
// zeros, which cost the encoder next to nothing, so that the writer ends its file as it should
// and is thrown away.
class PackedRows {
public:
    PackedRows(const host::Image& image, int channels, bool onlyIfOpaque)
        : image_(image), channels_(channels), onlyIfOpaque_(onlyIfOpaque),
          rowBytes_(fileRowBytes(image, channels)), format_(formatOf(image.depth()))
    {
    }

    // Whether an alpha left out was not opaque: the file written is not the one wanted.
    bool alphaLost() const { return alphaLost_ && onlyIfOpaque_; }

    // Writers of tiles (IFF) and those that cannot write to memory (SGI, ...) take the image
    // whole and packed, as their own writers read it.
    bool writeWhole(oiio::ImageOutput& writer)
    {
        std::vector<std::byte> packed(rowBytes_ * static_cast<std::size_t>(image_.height()));
        pack(0, image_.height(), packed.data());
        return writer.write_image(format_, packed.data());
    }

    // Rows top to bottom, packed a strip at a time; the top one is `firstRow` in the file.
    bool write(oiio::ImageOutput& writer, int firstRow)
    {
        if (writer.spec().tile_width > 0) return writeWhole(writer);
        const int stripRows = rowsPerStrip();
        std::byte* strip = stripBuffer(rowBytes_ * static_cast<std::size_t>(stripRows));
        for (int top = 0; top < image_.height(); top += stripRows) {
            const int rows = std::min(stripRows, image_.height() - top);
            pack(top, rows, strip);
            if (!writer.write_scanlines(firstRow + top, firstRow + top + rows, 0, format_, strip)) {
                return false;
            }
        }
        return true;
    }

private:
    void pack(int top, int rows, std::byte* pixels)
    {
        if (!alphaLost()) {
            alphaLost_ = !loadFileRows(image_, top, rows, channels_, pixels) || alphaLost_;
        }
        if (alphaLost()) std::memset(pixels, 0, rowBytes_ * static_cast<std::size_t>(rows));
    }

    const host::Image& image_;
    int channels_;
    bool onlyIfOpaque_;
    std::size_t rowBytes_;
    oiio::TypeDesc format_;
    bool alphaLost_ = false;
};

// What the image library's writer is to make of the image: its size, channels, depth, alpha
// and placement, and nothing that changes from one run to the next.
oiio::ImageSpec fileLayout(const std::filesystem::path& path, const host::Image& image,
                           const WriteSettings& settings, int channels,
                           const oiio::ImageOutput& output)
{
    oiio::ImageSpec layout(image.width(), image.height(), channels,
                           formatOf(settings.fileDepth.value_or(image.depth())));
    if (channels == 4) layout.alpha_channel = 3;
    if (settings.straightAlpha) layout.attribute("oiio:UnassociatedAlpha", 1);
    if (settings.windows) placeIn(layout, *settings.windows, output);
    makeReproducible(layout, output.format_name(), path);
    return layout;
}

// The file encoded by the image library into `stream` or, without one, into memory: its bytes
// (none when streamed), or nullopt when an alpha left out was not opaque.
std::optional<std::vector<std::byte>> encodeThroughProxy(const std::filesystem::path& path,
                                                         const oiio::ImageSpec& layout,
                                                         PackedRows& rows,
                                                         PartialFileOutput* stream)
{
    std::vector<unsigned char>& encoded = encodedBuffer();
    oiio::Filesystem::IOVecOutput memory(encoded);
    auto output = oiio::ImageOutput::create(
        path.string(),
        stream != nullptr ? static_cast<oiio::Filesystem::IOProxy*>(stream) : &memory);
    const auto fail = [&](const std::string& why) {
        if (stream != nullptr) stream->check();
        throw FileError("cannot write " + path.string() + ": " + why);
    };
    if (!output) fail(reason(oiio::geterror()));
    // Opened under the target's own name, which some formats record (DPX) or choose by (JPEG
    // 2000): never the folder's, which differs from one chunk of a job to another.
    if (!output->open(path.filename().string(), layout)) fail(reason(output->geterror()));
    if (!rows.write(*output, layout.y)) fail(reason(output->geterror()));
    if (!output->close()) fail(reason(output->geterror()));
    if (rows.alphaLost()) return std::nullopt;
    if (stream != nullptr) {
        stream->check();
        return std::vector<std::byte>();
    }
    std::vector<std::byte> bytes(encoded.size());
    std::memcpy(bytes.data(), encoded.data(), encoded.size());
    return bytes;
}

// The file's bytes with `channels` channels (3: alpha left out). With `onlyIfOpaque`, nullopt
// once an alpha that is not opaque white turns up among the rows packed, so that an image
// checked while it is packed needs no pass of its own over its alpha.
std::optional<EncodedImage> encodeWith(const std::filesystem::path& path, const host::Image& image,
                                       const WriteSettings& settings, int channels,
                                       bool onlyIfOpaque, PartialFileOutput* stream = nullptr)
{
    auto output = writerFor(path);
    if (std::string_view(output->format_name()) == "png") {
        try {
            return encodePng(image, settings, channels, onlyIfOpaque);
        } catch (const png::PngError& error) {
            throw FileError("cannot write " + path.string() + ": " + error.what());
        }
    }
    const oiio::ImageSpec layout = fileLayout(path, image, settings, channels, *output);
    const WrittenImage written{depthOf(layout.format), channels};
    PackedRows rows(image, channels, onlyIfOpaque);
    if (!output->supports("ioproxy")) {
        if (onlyIfOpaque && !isOpaque(image)) return std::nullopt;
        const auto writeWhole = [&](oiio::ImageOutput& writer) { return rows.writeWhole(writer); };
        return EncodedImage{encodeThroughMemoryFile(path, layout, writeWhole), written};
    }
    std::optional<std::vector<std::byte>> bytes = encodeThroughProxy(path, layout, rows, stream);
    if (!bytes) return std::nullopt;
    return EncodedImage{std::move(*bytes), written};
}

}  // namespace

EncodedImage encodeImage(const std::filesystem::path& path, const host::Image& image,
                         const WriteSettings& settings)
{
    convertOnThisThread();
    if (!writerFor(path)->supports("alpha")) return *encodeWith(path, image, settings, 3, false);
    // Written as RGB while every alpha met is opaque; written again with alpha, from the top,
    // once one is not: only an effect that makes alpha from inputs without it pays for that.
    if (settings.dropOpaqueAlpha) {
        if (auto rgb = encodeWith(path, image, settings, 3, true)) return std::move(*rgb);
    }
    return *encodeWith(path, image, settings, 4, false);
}

std::vector<std::byte> encodeImage(const std::filesystem::path& path, const host::Image& image,
                                   bool straightAlpha)
{
    WriteSettings settings;
    settings.straightAlpha = straightAlpha;
    return encodeImage(path, image, settings).bytes;
}

void useCoresForFiles(int cores, int filesAtOnce)
{
    cores = std::clamp(cores, 1, 256);
    filesAtOnce = std::clamp(filesAtOnce, 1, 256);
    // OpenEXR's pool is the one for every file, whose callers wait while it works.
    const int pool = filesAtOnce < cores ? cores : 1;
    threadsPerFile = std::max(1, cores / filesAtOnce);
    if (openExrThreads.exchange(pool) != pool) setOpenExrThreads(pool);
}

void writeFile(const std::filesystem::path& path, std::span<const std::byte> bytes)
{
    checkDestination(path);
    PartialFile partial(path);
    partial.write(bytes);
    partial.commit();
}

WrittenImage writeImage(const std::filesystem::path& path, const host::Image& image,
                        const WriteSettings& settings)
{
    checkDestination(path);
    convertOnThisThread();
    auto output = writerFor(path);
    // Formats OpenImageIO writes through a proxy stream into the partial file as they are
    // encoded: a frame waiting to be put in place holds no copy of its bytes.
    if (output->supports("ioproxy") && std::string_view(output->format_name()) != "png") {
        const int channels =
            !output->supports("alpha") || (settings.dropOpaqueAlpha && isOpaque(image)) ? 3 : 4;
        PartialFile partial(path);
        PartialFileOutput stream(partial);
        const EncodedImage encoded = *encodeWith(path, image, settings, channels, false, &stream);
        partial.commit();
        return encoded.written;
    }
    const EncodedImage encoded = encodeImage(path, image, settings);
    writeFile(path, encoded.bytes);
    return encoded.written;
}

void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha)
{
    WriteSettings settings;
    settings.straightAlpha = straightAlpha;
    writeImage(path, image, settings);
}

}  // namespace vekt::image_files
