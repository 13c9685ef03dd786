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
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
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

// The first `count` bytes of the file, fewer when it is shorter.
std::vector<unsigned char> firstBytes(const std::filesystem::path& path, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> header(count);
    file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(count));
    header.resize(static_cast<std::size_t>(file.gcount()));
    return header;
}

std::uint32_t wordAt(const std::vector<unsigned char>& header, std::size_t at, bool bigEndian)
{
    const unsigned char* b = header.data() + at;
    return bigEndian ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                           std::uint32_t(b[2]) << 8 | b[3]
                     : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 |
                           std::uint32_t(b[1]) << 8 | b[0];
}

// DPX and Cineon headers count their user-data bytes, which OpenImageIO's readers take as the
// length of an array without looking: one past the file (or negative) takes gigabytes, or stops
// the program on the library's assertion.
void checkUserData(const std::filesystem::path& path)
{
    const std::vector<unsigned char> header = firstBytes(path, 36);
    if (header.size() < 20) return;
    const std::uint32_t magic = wordAt(header, 0, true);
    const bool dpx = magic == 0x53445058u || magic == 0x58504453u;          // "SDPX", "XPDS"
    const bool cineon = magic == 0x802a5fd7u || magic == 0xd75f2a80u;
    if (!(cineon || (dpx && header.size() == 36))) return;
    const bool bigEndian = magic == 0x53445058u || magic == 0x802a5fd7u;
    const std::uint32_t userData = wordAt(header, dpx ? 32 : 16, bigEndian);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // 0xffffffff is the formats' "undefined"; OpenImageIO reads no user data then.
    if (userData == 0xffffffffu || error || userData <= size) return;
    throw FileError("cannot read " + path.string() + ": its header claims " +
                    std::to_string(userData) + " bytes of user data, more than the file's " +
                    std::to_string(size));
}

// A DDS header's pixel format, which OpenImageIO's reader follows without looking: it looks for
// the lowest bit of each channel's mask and never ends on an empty one, and it divides colours
// by alpha as integers in DXT2 and DXT4 (premultiplied), a signal on every alpha of zero.
void checkDdsHeader(const std::filesystem::path& path)
{
    const std::vector<unsigned char> header = firstBytes(path, 108);
    if (header.size() < 108 || wordAt(header, 0, true) != 0x44445320u) return;  // "DDS "
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot read " + path.string() + ": its DDS header " + why);
    };
    const std::uint32_t flags = wordAt(header, 80, false);
    constexpr std::uint32_t kAlpha = 0x1 | 0x2, kCompressed = 0x4, kColour = 0x40 | 0x200,
                            kLuminance = 0x20000;
    if ((flags & kCompressed) != 0) {
        const std::string_view compression(reinterpret_cast<const char*>(header.data()) + 84, 4);
        if (compression == "DXT2" || compression == "DXT4") {
            fail("names " + std::string(compression) +
                 " (premultiplied), which the image library cannot decode safely");
        }
        return;
    }
    const auto mask = [&](int channel) { return wordAt(header, 92 + 4 * channel, false); };
    const bool lacking = ((flags & (kColour | kLuminance)) != 0 && mask(0) == 0) ||
                         ((flags & kColour) != 0 && (mask(1) == 0 || mask(2) == 0)) ||
                         ((flags & kAlpha) != 0 && mask(3) == 0);
    if (lacking) fail("gives a channel of its pixels no bits");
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

// The formats read: those renders, scans, paintings and the web give a compositor, and every
// one the program writes. Left out, so that their readers never see a file: movies (FFmpeg),
// cameras' raw files, medical scans (DICOM), volumes (OpenVDB) and the library's made-up images
// ("null"), none of them a frame of a sequence, and their readers the least hardened.
constexpr std::string_view kReadFormats[] = {
    "openexr", "tiff", "jpeg", "png",  "dpx", "cineon", "targa",    "sgi",  "iff",  "hdr",
    "psd",     "bmp",  "pnm",  "gif",  "webp", "jpeg2000", "heif", "rla", "softimage", "ico",
    "fits",    "zfile", "dds"};

bool isReadFormat(std::string_view format)
{
    return std::find(std::begin(kReadFormats), std::end(kReadFormats), format) !=
           std::end(kReadFormats);
}

// What a file of a format left out is, for the message that refuses it.
std::string refusedKind(const std::string& format)
{
    if (format == "ffmpeg") return "a movie";
    if (format == "raw") return "a camera's raw file";
    if (format == "dicom") return "a medical scan (DICOM)";
    if (format == "openvdb") return "a volume (OpenVDB)";
    return "of the image library's " + format + " format";
}

// The format the file's extension names, as the image library knows its extensions; empty when
// it names none.
std::string formatOfExtension(const std::filesystem::path& path)
{
    static const auto formats = [] {
        std::map<std::string, std::string> byExtension;
        for (const auto& [format, extensions] : oiio::get_extension_map()) {
            for (const std::string& extension : extensions) byExtension.emplace(extension, format);
        }
        return byExtension;
    }();
    std::string extension = path.extension().string();
    if (extension.empty()) return {};
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = formats.find(extension);
    return found == formats.end() ? std::string() : found->second;
}

// Throws FileError when a file about to be opened as RLA has a header its reader cannot follow.
void checkRlaHeader(const std::filesystem::path& path);

// The file opened by the reader of `format`; null, with the reader's reason, when it refuses.
std::unique_ptr<oiio::ImageInput> openAs(std::string_view format,
                                         const std::filesystem::path& path,
                                         const oiio::ImageSpec* config, std::string& why)
{
    if (format == "rla") checkRlaHeader(path);
    auto input = oiio::ImageInput::create(format);
    if (!input) {
        why = reason(oiio::geterror());
        return nullptr;
    }
    oiio::ImageSpec header;
    const bool opened = config != nullptr ? input->open(path.string(), header, *config)
                                          : input->open(path.string(), header);
    if (opened) return input;
    why = reason(input->geterror());
    return nullptr;
}

// The file opened by the reader its extension names, else by the first of the formats read
// whose reader knows it, as the image library would choose but among those formats alone.
std::unique_ptr<oiio::ImageInput> openByReadFormat(const std::filesystem::path& path,
                                                   const oiio::ImageSpec* config)
{
    const std::string named = formatOfExtension(path);
    std::string why;
    if (!named.empty()) {
        if (auto input = openAs(named, path, config, why)) return input;
    }
    for (const std::string_view format : kReadFormats) {
        if (format == named) continue;
        // RLA has no signature: its reader's own test of a file reads the whole header.
        if (format == "rla") {
            try {
                checkRlaHeader(path);
            } catch (const FileError&) {
                continue;
            }
        }
        auto input = oiio::ImageInput::create(format);
        if (!input || !input->valid_file(path.string())) continue;
        std::string otherWhy;
        if (auto opened = openAs(format, path, config, otherWhy)) return opened;
        if (why.empty()) why = otherWhy;
    }
    oiio::geterror();
    throw FileError("cannot read " + path.string() + ": " +
                    (why.empty() ? "it is in no image format vekt-render reads" : why));
}

// A file whose name says it is of a format left out is refused before any reader sees it.
void checkFormatRead(const std::filesystem::path& path)
{
    const std::string named = formatOfExtension(path);
    if (named.empty() || isReadFormat(named)) return;
    throw FileError("cannot read " + path.string() + ": its name says it is " +
                    refusedKind(named) + ", and vekt-render reads frames from image files only");
}

// A GIF's screen, which OpenImageIO's reader allocates whole on opening the file, before its
// size can be checked: one beyond the largest image is refused from the header.
void checkGifScreen(const std::filesystem::path& path)
{
    const std::vector<unsigned char> header = firstBytes(path, 10);
    if (header.size() < 10 || std::memcmp(header.data(), "GIF", 3) != 0) return;
    const int width = header[6] | header[7] << 8;
    const int height = header[8] | header[9] << 8;
    if (auto problem = sizeProblem(width, height)) {
        throw FileError("cannot read " + path.string() + ": its GIF screen is too large: " + *problem);
    }
}

// Big-endian numbers of a file (IFF, PSD) at any offset: nullopt past its end.
class BigEndianFile {
public:
    explicit BigEndianFile(const std::filesystem::path& path) : file_(path, std::ios::binary)
    {
        std::error_code error;
        size_ = std::filesystem::file_size(path, error);
        if (error) size_ = 0;
    }
    std::uint64_t size() const { return size_; }
    std::optional<std::uint32_t> number(std::uint64_t at, int bytes)
    {
        const std::vector<unsigned char> value = this->bytes(at, static_cast<std::size_t>(bytes));
        if (value.size() != static_cast<std::size_t>(bytes)) return std::nullopt;
        std::uint32_t number = 0;
        for (const unsigned char byte : value) number = number << 8 | byte;
        return number;
    }
    std::uint32_t id(std::uint64_t at) { return number(at, 4).value_or(0); }
    // Up to `count` bytes from `at`: fewer at the end of the file.
    std::vector<unsigned char> bytes(std::uint64_t at, std::size_t count)
    {
        if (at >= size_) return {};
        std::vector<unsigned char> bytes(std::min<std::uint64_t>(count, size_ - at));
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(at));
        file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(file_.gcount()));
        return bytes;
    }

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
};

constexpr std::uint32_t iffId(const char (&name)[5])
{
    return std::uint32_t(static_cast<unsigned char>(name[0])) << 24 |
           std::uint32_t(static_cast<unsigned char>(name[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(name[2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(name[3]));
}

constexpr std::uint64_t iffAligned(std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); }

// The side of an IFF file's square tiles, as OpenImageIO and Maya write them.
constexpr std::uint64_t kIffTileSide = 64;

// What an IFF file's TBHD chunk says of its pixels.
struct IffHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int channels = 0;         // in its RGBA tiles
    int bytesPerChannel = 0;  // 1 or 2
    bool compressed = false;  // run-length encoded
    std::uint32_t tiles = 0;
};

// The TBHD chunk's fields OpenImageIO's reader follows without looking: channels beyond RGBA and
// depth, depths and compressions it has no code for, an origin away from 0,0 (which it mixes
// into its tiles' sizes) each take it outside its memory. A problem, or nullopt.
std::optional<std::string> readIffHeader(BigEndianFile& file, std::uint64_t at, IffHeader& header)
{
    const auto width = file.number(at, 4), height = file.number(at + 4, 4);
    const auto flags = file.number(at + 12, 4), bytes = file.number(at + 16, 2);
    const auto tiles = file.number(at + 18, 2), compression = file.number(at + 20, 4);
    const auto x = file.number(at + 24, 4), y = file.number(at + 28, 4);
    if (!width || !height || !flags || !bytes || !tiles || !compression || !x || !y) {
        return "its header is cut short";
    }
    if ((*flags & ~0x7u) != 0 || (*flags & 0x3u) == 0 || *bytes > 1 || *compression > 1) {
        return "its header names channels, a depth or a compression no IFF image has";
    }
    if (*x != 0 || *y != 0) return "its header puts its pixels away from the origin";
    if (auto problem = sizeProblem(*width, *height)) return *problem;
    header = {*width,           *height, ((*flags & 1) != 0 ? 3 : 0) + ((*flags & 2) != 0 ? 1 : 0),
              int(*bytes) + 1, *compression == 1, *tiles};
    return std::nullopt;
}

// Whether a tile's run-length encoded data decodes, plane after plane, to `planes` planes of
// exactly `planeBytes` each without a byte past its end: OpenImageIO's decoder checks neither
// where a plane ends nor where the data does.
bool iffRunsFit(const std::vector<unsigned char>& data, int planes, std::uint64_t planeBytes)
{
    std::size_t at = 0;
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint64_t left = planeBytes; left > 0;) {
            if (at >= data.size()) return false;
            const std::uint64_t count = (data[at] & 0x7f) + 1;
            const std::size_t takes = (data[at] & 0x80) != 0 ? 1 : count;
            if (count > left || data.size() - at - 1 < takes) return false;
            at += 1 + takes;
            left -= count;
        }
    }
    return true;
}

// The grid of tiles an IFF header's size makes; OpenImageIO's reader fills the tiles a file has
// and leaves the rest of the image as the memory was, so the file's must cover it once.
class IffTileGrid {
public:
    explicit IffTileGrid(const IffHeader& header)
        : header_(header),
          columns_((header.width + kIffTileSide - 1) / kIffTileSide),
          covered_(columns_ * ((header.height + kIffTileSide - 1) / kIffTileSide), false),
          claim_("its header claims " + std::to_string(header.width) + " x " +
                 std::to_string(header.height) + " pixels, ")
    {
    }
    // The tile's problem, if it is not one of the grid's not yet covered.
    std::optional<std::string> cover(std::uint32_t x1, std::uint32_t y1, std::uint32_t x2,
                                     std::uint32_t y2)
    {
        const bool onGrid = x1 % kIffTileSide == 0 && y1 % kIffTileSide == 0 &&
                            x1 < header_.width && y1 < header_.height &&
                            x2 == std::min(x1 + kIffTileSide, header_.width) - 1 &&
                            y2 == std::min(y1 + kIffTileSide, header_.height) - 1;
        if (!onGrid) {
            return claim_ + "and a tile covers " + std::to_string(x1) + "," + std::to_string(y1) +
                   " to " + std::to_string(x2) + "," + std::to_string(y2);
        }
        const std::uint64_t cell = y1 / kIffTileSide * columns_ + x1 / kIffTileSide;
        if (covered_[cell]) return claim_ + "and two tiles cover the same pixels";
        covered_[cell] = true;
        ++found_;
        return std::nullopt;
    }
    std::optional<std::string> uncovered() const
    {
        if (found_ == covered_.size() && header_.tiles == found_) return std::nullopt;
        return claim_ + "which take " + std::to_string(covered_.size()) + " tiles, and it has " +
               std::to_string(found_) + " (its header says " + std::to_string(header_.tiles) + ")";
    }

private:
    IffHeader header_;
    std::uint64_t columns_;
    std::vector<bool> covered_;
    std::uint64_t found_ = 0;
    std::string claim_;
};

// One RGBA tile of `size` bytes at `at`: its corners on the grid, and its pixels all there.
std::optional<std::string> iffTileProblem(BigEndianFile& file, std::uint64_t at, std::uint32_t size,
                                          const IffHeader& header, IffTileGrid& grid)
{
    const auto x1 = file.number(at + 8, 2), y1 = file.number(at + 10, 2);
    const auto x2 = file.number(at + 12, 2), y2 = file.number(at + 14, 2);
    if (size < 8 || !x1 || !y1 || !x2 || !y2) return "a tile of it is cut short";
    if (auto problem = grid.cover(*x1, *y1, *x2, *y2)) return problem;
    const std::uint64_t pixels = std::uint64_t(*x2 - *x1 + 1) * (*y2 - *y1 + 1);
    const int planes = header.channels * header.bytesPerChannel;
    // A tile that encoding would not make smaller is stored as it is.
    const std::uint64_t dataBytes = size - 8;
    const std::uint64_t rawBytes = pixels * static_cast<std::uint64_t>(planes);
    if (dataBytes >= rawBytes ||
        (header.compressed && iffRunsFit(file.bytes(at + 16, dataBytes), planes, pixels))) {
        return std::nullopt;
    }
    return "its tile at " + std::to_string(*x1) + "," + std::to_string(*y1) +
           " holds other than the pixels it covers";
}

// The chunks of the IFF file from `at` to `end`, each within them: its header, then the tiles of
// its bitmaps. A problem, or nullopt.
std::optional<std::string> iffChunksProblem(BigEndianFile& file, std::uint64_t at, std::uint64_t end,
                                            IffHeader& header, std::optional<IffTileGrid>& grid)
{
    while (at + 8 <= end) {
        const std::uint32_t id = file.id(at);
        const auto size = file.number(at + 4, 4);
        if (!size || at + 8 + *size > end) return "a chunk of it claims more bytes than it holds";
        if (id == iffId("TBHD") && !grid) {
            if (auto problem = readIffHeader(file, at + 8, header)) return problem;
            grid.emplace(header);
        } else if (id == iffId("FOR4") && file.id(at + 8) == iffId("TBMP")) {
            if (!grid) return "its tiles come before its header";
            if (auto problem = iffChunksProblem(file, at + 12, at + 8 + *size, header, grid)) {
                return problem;
            }
        } else if (id == iffId("RGBA") && grid) {
            if (auto problem = iffTileProblem(file, at, *size, header, *grid)) return problem;
        }
        at += 8 + iffAligned(*size);
    }
    return std::nullopt;
}

// An IFF image's chunks, header and tiles, refused where OpenImageIO's reader would follow them
// out of its memory, or leave pixels of the image unread.
void checkIffFile(const std::filesystem::path& path)
{
    BigEndianFile file(path);
    const auto form = file.number(4, 4);
    if (file.id(0) != iffId("FOR4") || !form || file.id(8) != iffId("CIMG")) return;
    IffHeader header;
    std::optional<IffTileGrid> grid;
    std::optional<std::string> problem =
        8 + std::uint64_t(*form) > file.size()
            ? std::optional<std::string>("it claims more bytes than the file has")
            : iffChunksProblem(file, 12, 8 + std::uint64_t(*form), header, grid);
    if (!problem && !grid) problem = "it has no header";
    if (!problem) problem = grid->uncovered();
    if (problem) throw FileError("cannot read " + path.string() + ": " + *problem);
}

// The length of a PSD section or channel: 4 bytes, 8 in the large form (PSB).
std::optional<std::uint64_t> psdLength(BigEndianFile& file, std::uint64_t at, bool large)
{
    if (!large) return file.number(at, 4);
    const auto high = file.number(at, 4), low = file.number(at + 4, 4);
    if (!high || !low) return std::nullopt;
    return std::uint64_t(*high) << 32 | *low;
}

// One layer record of a PSD file at `at`, within `end`: where the next starts, or a problem.
std::variant<std::uint64_t, std::string> psdLayerEnd(BigEndianFile& file, std::uint64_t at,
                                                      std::uint64_t end, bool large)
{
    const auto top = file.number(at, 4), left = file.number(at + 4, 4);
    const auto bottom = file.number(at + 8, 4), right = file.number(at + 12, 4);
    const auto channels = file.number(at + 16, 2);
    if (!top || !left || !bottom || !right || !channels) return "a layer of it is cut short";
    const auto signedNumber = [](std::uint32_t n) { return static_cast<long long>(static_cast<std::int32_t>(n)); };
    const long long height = signedNumber(*bottom) - signedNumber(*top);
    const long long width = signedNumber(*right) - signedNumber(*left);
    if (width < 0 || height < 0 || *channels > 56) {
        return "a layer of it has a size or channels no layer has";
    }
    if (width > 0 && height > 0) {
        if (auto problem = sizeProblem(width, height)) return "a layer of it is too large: " + *problem;
    }
    std::uint64_t next = at + 18;
    for (std::uint32_t channel = 0; channel < *channels; ++channel, next += 2 + (large ? 8 : 4)) {
        const auto length = psdLength(file, next + 2, large);
        if (!length || *length > file.size()) {
            return "a layer's channel claims more bytes than the file has";
        }
    }
    // Blend mode, opacity, clipping and flags, then the layer's extra data.
    const auto extra = file.number(next + 12, 4);
    if (!extra || next + 16 + *extra > end) {
        return "a layer of it claims more bytes than its section has";
    }
    return next + 16 + *extra;
}

// The layers of a PSD file's layer section at `at`, which ends at `end`; a count below zero
// says that the merged image's first extra channel is its transparency, which must be there.
std::optional<std::string> psdLayersProblem(BigEndianFile& file, std::uint64_t at,
                                            std::uint64_t end, bool large, bool mergedAlpha)
{
    const auto info = psdLength(file, at, large);
    if (!info) return "its layers are cut short";
    if (*info == 0) return std::nullopt;
    const std::uint64_t infoStart = at + (large ? 8 : 4);
    const std::uint64_t infoEnd = infoStart + *info;
    const auto count = file.number(infoStart, 2);
    if (infoEnd > end || !count) return "its layers claim more bytes than their section has";
    const int signedCount = static_cast<std::int16_t>(*count);
    if (signedCount < 0 && !mergedAlpha) {
        return "its layers give its merged image a transparency it has no channel for";
    }
    const int layers = std::abs(signedCount);
    std::uint64_t record = infoStart + 2;
    for (int layer = 0; layer < layers; ++layer) {
        auto next = psdLayerEnd(file, record, infoEnd, large);
        if (auto* problem = std::get_if<std::string>(&next)) return *problem;
        record = std::get<std::uint64_t>(next);
    }
    return std::nullopt;
}

// A PSD file's sections and layers, whose lengths and rectangles OpenImageIO's reader allocates
// as they claim: a file of a few hundred bytes claiming a layer of 0x7fff0000 rows took every
// gigabyte of the machine.
void checkPsdFile(const std::filesystem::path& path)
{
    BigEndianFile file(path);
    if (file.id(0) != 0x38425053u) return;  // "8BPS"
    const bool large = file.number(4, 2).value_or(1) == 2;
    std::optional<std::string> problem;
    // The merged image's channels, which OpenImageIO's reader takes its colour mode's from
    // without looking.
    const int channels = static_cast<int>(file.number(12, 2).value_or(0));
    const std::uint32_t depth = file.number(22, 2).value_or(0), mode = file.number(24, 2).value_or(99);
    constexpr int kColourChannels[] = {1, 1, 1, 3, 4, 0, 0, 1, 1, 3};  // by colour mode
    const int colours = mode < std::size(kColourChannels) ? kColourChannels[mode] : 0;
    if (colours == 0 || channels < colours || channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32)) {
        problem = "its header names " + std::to_string(channels) + " channels of " +
                  std::to_string(depth) + " bits in colour mode " + std::to_string(mode) +
                  ", which no PSD image has";
    }
    std::uint64_t at = 26;
    // Colour mode data, image resources, then layers and masks (of a longer length in PSB).
    for (int section = 0; section < 3 && !problem; ++section) {
        const bool layers = section == 2;
        const auto length = psdLength(file, at, large && layers);
        const std::uint64_t start = at + (large && layers ? 8 : 4);
        if (!length || start + *length > file.size()) {
            problem = "a section of it claims more bytes than the file has";
        } else if (layers && *length > 0) {
            problem = psdLayersProblem(file, start, start + *length, large, channels > colours);
        }
        at = start + length.value_or(0);
    }
    if (problem) throw FileError("cannot read " + path.string() + ": " + *problem);
}

// A run-length encoded SGI file's tables of where each row of each channel starts and how long
// it is, which OpenImageIO's reader follows without looking: a row of no bytes makes it ask for
// an array of 2^64 - 1, one past the file reads whatever memory follows.
void checkSgiRunTables(const std::filesystem::path& path)
{
    BigEndianFile file(path);
    const auto magic = file.number(0, 2), storage = file.number(2, 1);
    if (magic != 0x01dau || storage != 1u) return;
    const std::uint32_t bytesPerChannel = file.number(3, 1).value_or(1);
    const std::uint32_t dimension = file.number(4, 2).value_or(0);
    const std::uint64_t width = file.number(6, 2).value_or(0);
    const std::uint64_t rows = dimension > 1 ? file.number(8, 2).value_or(0) : 1;
    const std::uint64_t channels = dimension > 2 ? file.number(10, 2).value_or(0) : 1;
    const std::uint64_t entries = rows * channels;
    // A row's runs take at most a count for every byte and its end.
    const std::uint64_t longestRow = 2 * (width + 1) * bytesPerChannel;
    const std::uint64_t lengthsAt = 512 + 4 * entries;
    bool fits = lengthsAt + 4 * entries <= file.size();
    for (std::uint64_t entry = 0; fits && entry < entries; ++entry) {
        const std::uint64_t start = file.number(512 + 4 * entry, 4).value_or(0);
        const std::uint64_t length = file.number(lengthsAt + 4 * entry, 4).value_or(0);
        fits = length >= bytesPerChannel && length <= longestRow && start + length <= file.size();
    }
    if (fits) return;
    throw FileError("cannot read " + path.string() +
                    ": its table of rows names rows outside the file or of no length");
}

// An RLA header's channel groups, which OpenImageIO's reader decodes without looking: a group of
// channels of 0 bits never ends decoding. RLA has no signature, so this is asked only of a file
// about to be opened as RLA.
void checkRlaHeader(const std::filesystem::path& path)
{
    BigEndianFile file(path);
    const auto signedAt = [&](std::uint64_t at) {
        return static_cast<int>(static_cast<std::int16_t>(file.number(at, 2).value_or(0)));
    };
    const int width = signedAt(2) - signedAt(0) + 1, height = signedAt(6) - signedAt(4) + 1;
    std::string problem;
    if (file.size() < 740) {
        problem = "its header is cut short";
    } else if (auto beyond = sizeProblem(width, height)) {
        problem = *beyond;
    }
    // Colour, matte and auxiliary channels: their counts, then their types (bytes, words, double
    // words or floats) and bits.
    for (int group = 0; group < 3 && problem.empty(); ++group) {
        const int channels = signedAt(20 + 2 * group);
        const int type = signedAt(group == 0 ? 18 : 656 + 4 * group);
        const int bits = signedAt(658 + 4 * group);
        if (channels < 0 || channels > 64 ||
            (channels > 0 && (bits < 1 || bits > 32 || type < 0 || type > 3))) {
            problem = "its header names " + std::to_string(channels) + " channels of " +
                      std::to_string(bits) + " bits of type " + std::to_string(type) +
                      ", which no RLA image has";
        }
    }
    if (!problem.empty()) throw FileError("cannot read " + path.string() + ": " + problem);
}

// Every file is read in this process, its header checked first where a reader is known to
// follow it out of its memory. Reading in a child process instead would cost, per frame,
// about 315 ms to start one that loads the image library, or a fork of this threaded process
// (14 ms measured, and unsound while other threads hold the library's locks), against some
// 14 ms to decode a 1920 x 1080 DPX frame: only a long-lived reader process for each worker
// would pay its way.
//
// Opens a file for reading, or throws FileError saying why not. Some of the image library's
// readers throw on a header that claims more than they can hold (a GIF's screen of 64264 x
// 65529 pixels): that is the file's fault, told like any other refusal.
std::unique_ptr<oiio::ImageInput> openForReading(const std::filesystem::path& path,
                                                 const oiio::ImageSpec* config = nullptr)
{
    checkFormatRead(path);
    checkUserData(path);
    checkSgiHeader(path);
    checkSgiRunTables(path);
    checkDdsHeader(path);
    checkGifScreen(path);
    checkIffFile(path);
    checkPsdFile(path);
    try {
        return openByReadFormat(path, config);
    } catch (const FileError&) {
        throw;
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
