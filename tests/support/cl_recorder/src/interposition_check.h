// Whether the process's OpenCL calls actually reach the recorder.
#pragma once

namespace vekt::testing::detail {

// Throws std::runtime_error when the OpenCL loader, not the recorder, answers the process's
// lookups of the OpenCL entry points: the recorder was linked after OpenCL.
void requireInterposition();

}  // namespace vekt::testing::detail
