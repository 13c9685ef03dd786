// An effect's OpenCL C source, kept as a dictionary of distinct tokens and a list of one-byte
// token numbers, and the rule that joins them back into source text for the host to build,
// in one of the forms that reach pixels: OpenCL images, or OpenCL buffers of one pixel depth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vekt {

struct KernelSource {
    // tokenCount + 1 entries: entry 0 is never referenced and stays null; entries 1 to
    // tokenCount are filled when the library loads.
    const char* const* tokens;
    std::size_t tokenCount;
    // The source as token numbers, each from 1 to tokenCount, numbered by first appearance.
    const std::uint8_t* indices;
    std::size_t indexCount;
};

// How a kernel reaches its pixels: OpenCL images, or buffers of RGBA pixels at one depth.
enum class PixelForm : std::uint8_t {
    Images,
    ByteBuffers,
    ShortBuffers,
    HalfBuffers,
    FloatBuffers
};
inline constexpr std::size_t kPixelFormCount = 5;
inline constexpr std::array<PixelForm, kPixelFormCount> kPixelForms{
    PixelForm::Images, PixelForm::ByteBuffers, PixelForm::ShortBuffers, PixelForm::HalfBuffers,
    PixelForm::FloatBuffers};

// "images", "byte buffers", ...: for messages and test names.
std::string_view formName(PixelForm form);
// The buffer form of an OpenFX pixel depth ("OfxBitDepthFloat", ...), if it has one.
std::optional<PixelForm> bufferFormOf(std::string_view depth);
// The bytes of one RGBA pixel of a buffer form.
std::size_t pixelBytesOf(PixelForm form);

// The source text: every token followed by one separator, a line break after every tenth
// token and a space after the others. Built anew for each program build.
std::string buildKernelSource(const KernelSource& source);

// The source text of one form: the definitions that form gives the prologue's words (see
// effects/prologue/prologue.cl), one to a line, then the joined tokens.
std::string buildKernelSource(const KernelSource& source, PixelForm form);

}  // namespace vekt
