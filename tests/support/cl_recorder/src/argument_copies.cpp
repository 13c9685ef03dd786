/*
 * Copies call arguments into values that own their memory, so that a log entry stays readable
 * after the caller reuses or frees its own. Where a null pointer has a meaning of its own, it
 * becomes an empty optional, distinct from a copy of no bytes.
 */
#include "tests/support/cl_recorder/src/argument_copies.h"

#include <algorithm>

namespace vekt::testing::detail {

namespace {

constexpr cl_uint maxRecordedDimensions = 3;

}  // namespace

std::optional<std::vector<std::byte>> copyBytes(const void* value, std::size_t size)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::byte*>(value);
    return std::vector<std::byte>(bytes, bytes + size);
}

std::vector<std::size_t> copyWorkSizes(const std::size_t* sizes, cl_uint workDim)
{
    if (sizes == nullptr) {
        return {};
    }
    // The cap keeps an invalid workDim from reading far past the array: 5 reads three entries, 2
    // reads two.
    return {sizes, sizes + std::min(workDim, maxRecordedDimensions)};
}

std::optional<std::vector<std::size_t>> copyOptionalWorkSizes(const std::size_t* sizes,
    cl_uint workDim)
{
    if (sizes == nullptr) {
        return std::nullopt;
    }
    return copyWorkSizes(sizes, workDim);
}

std::string copyText(const char* text)
{
    return text == nullptr ? std::string{} : std::string{text};
}

std::string joinSources(cl_uint count, const char** strings, const std::size_t* lengths)
{
    std::string joined;
    if (strings == nullptr) {
        return joined;
    }
    for (cl_uint i = 0; i < count; ++i) {
        if (strings[i] == nullptr) {
            continue;
        }
        // With lengths {3, 0}, "abcdef" and "xy" join to "abcxy"; a string with a length need not
        // be zero-terminated.
        const bool zeroTerminated = lengths == nullptr || lengths[i] == 0;
        joined += zeroTerminated ? std::string{strings[i]} : std::string{strings[i], lengths[i]};
    }
    return joined;
}

std::optional<cl_image_format> copyFormat(const cl_image_format* format)
{
    if (format == nullptr) {
        return std::nullopt;
    }
    return *format;
}

}  // namespace vekt::testing::detail
