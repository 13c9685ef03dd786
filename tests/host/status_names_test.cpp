// Every status of the standard is printed by its name, so that a user reads
// "kOfxStatErrImageFormat" rather than a number; an unknown one by its number.
#include <gtest/gtest.h>

#include "host/plugin.h"

namespace vekt::host {
namespace {

TEST(StatusNames, EveryStandardStatusHasItsName)
{
    const std::pair<OfxStatus, const char*> names[] = {
        {0, "kOfxStatOK"},
        {1, "kOfxStatFailed"},
        {2, "kOfxStatErrFatal"},
        {3, "kOfxStatErrUnknown"},
        {4, "kOfxStatErrMissingHostFeature"},
        {5, "kOfxStatErrUnsupported"},
        {6, "kOfxStatErrExists"},
        {7, "kOfxStatErrFormat"},
        {8, "kOfxStatErrMemory"},
        {9, "kOfxStatErrBadHandle"},
        {10, "kOfxStatErrBadIndex"},
        {11, "kOfxStatErrValue"},
        {12, "kOfxStatReplyYes"},
        {13, "kOfxStatReplyNo"},
        {14, "kOfxStatReplyDefault"},
        {15, "kOfxStatUnlicensed"},
        {1000, "kOfxStatErrImageFormat"},
        {1001, "kOfxStatGPUOutOfMemory"},
        {1002, "kOfxStatGPURenderFailed"},
        {-7, "status -7"},
        {999, "status 999"},
    };
    for (const auto& [status, name] : names) EXPECT_EQ(statusName(status), name);
}

}  // namespace
}  // namespace vekt::host
