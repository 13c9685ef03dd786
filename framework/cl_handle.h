// Owning handles for the OpenCL objects the framework creates itself.
#pragma once

#include <CL/cl.h>

#include <memory>
#include <type_traits>

namespace vekt {

// The release function is part of the type, so the deleter stores nothing; unique_ptr doesn't call
// it for a null handle.
template <typename Handle, cl_int (*Release)(Handle)>
struct ClRelease {
    void operator()(Handle handle) const { Release(handle); }
};

// OpenCL handles are already pointers, so the pointer is stripped here and unique_ptr adds it
// back.
template <typename Handle, cl_int (*Release)(Handle)>
using ClOwned = std::unique_ptr<std::remove_pointer_t<Handle>, ClRelease<Handle, Release>>;

using OwnedContext = ClOwned<cl_context, clReleaseContext>;
using OwnedQueue = ClOwned<cl_command_queue, clReleaseCommandQueue>;
using OwnedProgram = ClOwned<cl_program, clReleaseProgram>;
using OwnedKernel = ClOwned<cl_kernel, clReleaseKernel>;
using OwnedMemory = ClOwned<cl_mem, clReleaseMemObject>;

}  // namespace vekt
