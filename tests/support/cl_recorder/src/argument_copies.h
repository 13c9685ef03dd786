// Copies of what OpenCL arguments point at, taken for the log.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vekt::testing::detail {

std::optional<std::vector<std::byte>> copyBytes(const void* value, std::size_t size);
// The first work_dim entries, three at most; empty for a null pointer.
std::vector<std::size_t> copyWorkSizes(const std::size_t* sizes, cl_uint workDim);
std::optional<std::vector<std::size_t>> copyOptionalWorkSizes(const std::size_t* sizes,
    cl_uint workDim);
std::string copyText(const char* text);
// The strings of clCreateProgramWithSource joined; a null or zero length means the string
// ends at its terminating zero.
std::string joinSources(cl_uint count, const char** strings, const std::size_t* lengths);
std::optional<cl_image_format> copyFormat(const cl_image_format* format);

}  // namespace vekt::testing::detail
