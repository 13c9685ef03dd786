// Owning handles for the OpenCL objects the tests make.
#pragma once

#include <CL/cl.h>

#include <memory>
#include <type_traits>

namespace vekt::testing {

// The release function is part of the type, so the deleter holds no data.
template <auto Release>
struct ReleaseWith {
    template <class Handle>
    void operator()(Handle handle) const
    {
        // unique_ptr does not call this for a null handle. The returned status is dropped.
        Release(handle);
    }
};

// OpenCL handles are pointers already and unique_ptr wants the pointee, so the pointer is stripped
// first.
template <class Handle, auto Release>
using ClHandle = std::unique_ptr<std::remove_pointer_t<Handle>, ReleaseWith<Release>>;

using ContextHandle = ClHandle<cl_context, &clReleaseContext>;
using QueueHandle = ClHandle<cl_command_queue, &clReleaseCommandQueue>;
using ProgramHandle = ClHandle<cl_program, &clReleaseProgram>;
using KernelHandle = ClHandle<cl_kernel, &clReleaseKernel>;
using MemHandle = ClHandle<cl_mem, &clReleaseMemObject>;

}  // namespace vekt::testing
