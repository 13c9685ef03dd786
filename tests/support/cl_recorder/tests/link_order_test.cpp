// An executable that links OpenCL before the recorder: the recorder must say so rather than
// record nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/cl_recorder/cl_recorder.h"

namespace vekt::testing {
namespace {

TEST(RecorderLinkedAfterOpenCl, RefusesToRecordOrInject)
{
    // This call binds the executable to libOpenCL.so.1 ahead of the recorder, which
    // --as-needed would otherwise drop from it.
    ASSERT_EQ(clFlush(nullptr), CL_INVALID_COMMAND_QUEUE);

    EXPECT_THROW(Recording{}, std::runtime_error);
    EXPECT_THROW(startRecording(), std::runtime_error);
    EXPECT_THROW((void)InjectedFault::onEveryCall(ClFunction::Flush, CL_OUT_OF_RESOURCES),
        std::runtime_error);
}

}  // namespace
}  // namespace vekt::testing
