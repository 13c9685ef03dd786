// vekt_cl_recorder: a shared library that stands in for the OpenCL entry points a plug-in and
// its host use. It logs each call with the module that made it, can fail chosen calls, and
// counts the kernels, programs and memory objects alive; every call it does not fail goes on
// to the real runtime, found with dlsym(RTLD_NEXT, ...).
//
// How a test executable must link it:
//   target_link_libraries(my_tests PRIVATE vekt_cl_recorder <everything else>)
// List vekt_cl_recorder first, before OpenCL::OpenCL and before any library that links
// OpenCL: the executable's DT_NEEDED entries then name the recorder ahead of libOpenCL.so.1,
// the dynamic linker finds the recorder's clXxx definitions first in the global scope, and
// so do the plug-ins the test dlopen()s (load them without RTLD_DEEPBIND); the recorder's
// definitions carry no symbol version, which the dynamic linker accepts for the plug-ins'
// versioned references such as clCreateKernel@OPENCL_1.0. The target brings
// OpenCL in after itself and forces a reference to itself, so that --as-needed keeps it even
// in an executable that calls none of its functions. When the link order is wrong,
// Recording, startRecording() and InjectedFault throw std::runtime_error saying so.
//
// The caller of a call is the module holding its return address. A function that ends in a
// tail call to OpenCL leaves no frame behind, so that call counts as its caller's: build
// plug-ins whose calls must be attributed exactly with -fno-optimize-sibling-calls.
#pragma once

#include "tests/support/cl_recorder/cl_call.h"
#include "tests/support/cl_recorder/cl_fault.h"
#include "tests/support/cl_recorder/cl_function.h"
#include "tests/support/cl_recorder/cl_objects.h"
#include "tests/support/cl_recorder/cl_recording.h"
