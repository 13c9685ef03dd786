// One recorded OpenCL call: who made it, the arguments that matter, and how it ended.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/cl_recorder/cl_function.h"

namespace vekt::testing {

// Every intercepted call gets the next number, whether it is recorded or not.
using SequenceNumber = std::uint64_t;

// Retains, releases, clFlush and clFinish: the one handle they act on; image copies: the image.
struct HandleArgs {
    const void* handle = nullptr;
};

// clGetImageInfo and clGetCommandQueueInfo.
struct InfoQueryArgs {
    const void* object = nullptr;
    cl_uint param = 0;
    std::size_t valueSize = 0;
    bool valueGiven = false;
    bool sizeOutGiven = false;
};

struct CreateKernelArgs {
    cl_program program = nullptr;
    std::string kernelName;
};

struct CreateKernelsInProgramArgs {
    cl_program program = nullptr;
    cl_uint capacity = 0;
    std::vector<const void*> kernels;
};

struct SetKernelArgArgs {
    cl_kernel kernel = nullptr;
    cl_uint index = 0;
    std::size_t size = 0;
    // A copy of the bytes the value pointed at; empty for a null value.
    std::optional<std::vector<std::byte>> value;

    // The value read as a T, when there is one of exactly T's size.
    template <class T>
    std::optional<T> valueAs() const
    {
        if (!value || value->size() != sizeof(T)) {
            return std::nullopt;
        }
        T result;
        std::memcpy(&result, value->data(), sizeof(T));
        return result;
    }
};

// Only the first three entries of offset, global and local are copied: no device we target
// accepts more dimensions, and a larger work_dim is an error the runtime reports itself.
struct EnqueueArgs {
    cl_command_queue queue = nullptr;
    cl_kernel kernel = nullptr;
    cl_uint workDim = 0;
    std::optional<std::vector<std::size_t>> offset;
    std::vector<std::size_t> global;
    std::optional<std::vector<std::size_t>> local;
    cl_uint waitEventCount = 0;
    bool eventRequested = false;
};

struct ProgramSourceArgs {
    cl_context context = nullptr;
    // All the strings joined in order.
    std::string source;
};

struct ProgramBinaryArgs {
    cl_context context = nullptr;
    cl_uint deviceCount = 0;
};

struct ProgramBuiltInKernelsArgs {
    cl_context context = nullptr;
    cl_uint deviceCount = 0;
    std::string kernelNames;
};

struct BuildProgramArgs {
    cl_program program = nullptr;
    cl_uint deviceCount = 0;
    std::string options;
    bool callbackGiven = false;
};

struct LinkProgramArgs {
    cl_context context = nullptr;
    cl_uint deviceCount = 0;
    cl_uint programCount = 0;
    std::string options;
    bool callbackGiven = false;
};

struct BufferArgs {
    cl_context context = nullptr;
    cl_mem_flags flags = 0;
    std::size_t size = 0;
    const void* hostPtr = nullptr;
};

struct SubBufferArgs {
    cl_mem buffer = nullptr;
    cl_mem_flags flags = 0;
    cl_uint createType = 0;
};

// The fields of a cl_image_desc, kept in a type of our own so that this header also serves
// code built against the OpenCL 1.1 headers.
struct ImageDescription {
    cl_uint type = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t depth = 0;
    std::size_t arraySize = 0;
    std::size_t rowPitch = 0;
    std::size_t slicePitch = 0;
    cl_uint mipLevels = 0;
    cl_uint samples = 0;
    const void* buffer = nullptr;
};

struct ImageArgs {
    cl_context context = nullptr;
    cl_mem_flags flags = 0;
    std::optional<cl_image_format> format;
    std::optional<ImageDescription> description;
    const void* hostPtr = nullptr;
};

struct Image2DArgs {
    cl_context context = nullptr;
    cl_mem_flags flags = 0;
    std::optional<cl_image_format> format;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t rowPitch = 0;
    const void* hostPtr = nullptr;
};

struct Image3DArgs {
    cl_context context = nullptr;
    cl_mem_flags flags = 0;
    std::optional<cl_image_format> format;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t depth = 0;
    std::size_t rowPitch = 0;
    std::size_t slicePitch = 0;
    const void* hostPtr = nullptr;
};

using CallArgs = std::variant<std::monostate, HandleArgs, InfoQueryArgs, CreateKernelArgs,
    CreateKernelsInProgramArgs, SetKernelArgArgs, EnqueueArgs, ProgramSourceArgs,
    ProgramBinaryArgs, ProgramBuiltInKernelsArgs, BuildProgramArgs, LinkProgramArgs, BufferArgs,
    SubBufferArgs, ImageArgs, Image2DArgs, Image3DArgs>;

enum class Disposition {
    Forwarded,
    // An injected fault failed the call; the runtime never saw it.
    FailedByFault,
    // The handle had already been released to zero; passing it on could crash the runtime.
    Refused,
};

struct Call {
    SequenceNumber sequence = 0;
    ClFunction function = ClFunction::CreateKernel;
    // The shared object the call came from, as the dynamic linker names it.
    std::string module;
    CallArgs args;
    // The status returned, or stored through errcode_ret by calls that return an object.
    cl_int status = CL_SUCCESS;
    // The object a create call returned.
    const void* object = nullptr;
    Disposition disposition = Disposition::Forwarded;

    bool fromPlugin() const { return isPluginModule(module); }

    // The returned object as its OpenCL handle type, e.g. objectAs<cl_kernel>().
    template <class Handle>
    Handle objectAs() const
    {
        return static_cast<Handle>(const_cast<void*>(object));
    }

    // The arguments as the struct this function records; throws std::bad_variant_access
    // when asked for another one.
    template <class Args>
    const Args& argsAs() const
    {
        return std::get<Args>(args);
    }
};

}  // namespace vekt::testing
