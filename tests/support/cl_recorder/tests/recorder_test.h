// The common ground of the recorder's tests: a host-side context and queue, the test kernels
// built on it, and the stand-in plug-in loaded.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/cl_recorder/tests/cl_handles.h"
#include "tests/support/cl_recorder/tests/fake_plugin_library.h"
#include "tests/support/cl_recorder/tests/opencl_test_context.h"
#include "tests/support/cl_recorder/tests/test_kernels.h"

namespace vekt::testing {

class RecorderTest : public ::testing::Test {
protected:
    OpenClTestContext cl;
    ProgramHandle program = cl.buildProgram(testKernelSource);
    FakePluginLibrary plugin;
};

}  // namespace vekt::testing
