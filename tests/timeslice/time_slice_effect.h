// Time Slice under test: loaded into a host that traces its calls and opens no OpenCL device,
// and the instance record it keeps.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/plugins.h"
#include "timeslice/time_slice_instance.h"

namespace vekt::testing {

using timeslice::TimeSliceInstance;

inline constexpr const char* kTimeSlice = "vekt.am.qrx.timeslice";

// Traced, and without OpenCL: Time Slice renders on the CPU.
host::HostOptions timeSliceHost(host::HostOptions options = {});
LoadedPlugin loadTimeSlice(host::HostOptions options = {});
// Loaded, described and described in `context`, with the trace cleared.
LoadedPlugin describedInContext(const std::string& context, host::HostOptions options = {});
EffectUnderTest createTimeSlice(const std::string& context, host::HostOptions options = {});

const TimeSliceInstance& recordOf(host::Instance& instance);

// Every image the host handed out was given back once, and nothing unknown was given back.
::testing::AssertionResult everyImageReleasedOnce(const host::RecordingHooks& hooks);

}  // namespace vekt::testing
