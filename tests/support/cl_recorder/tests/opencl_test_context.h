// A context and an in-order queue on the first OpenCL device, for the tests to act as host.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <vector>

#include "tests/support/cl_recorder/tests/cl_handles.h"

namespace vekt::testing {

class OpenClTestContext {
public:
    // Throws std::runtime_error when no device can be had.
    OpenClTestContext();
    // Waits for the queue first: a test may enqueue and never read back, and a process that
    // exits while PoCL is still compiling that kernel aborts in its compiler.
    ~OpenClTestContext();

    cl_context context() const { return context_.get(); }
    cl_command_queue queue() const { return queue_.get(); }

    // Throws std::runtime_error with the build log when the build fails.
    ProgramHandle buildProgram(const char* source) const;
    MemHandle bufferHolding(const std::vector<float>& values) const;
    MemHandle emptyBuffer(std::size_t floatCount) const;
    std::vector<float> read(cl_mem buffer, std::size_t floatCount) const;

private:
    cl_device_id device_ = nullptr;
    ContextHandle context_;
    QueueHandle queue_;
};

}  // namespace vekt::testing
