/*
 * Builds the effect under test for the time slice tests and inspects what it leaves behind.
 * Loading and instance creation both pass through the same host settings, so each test gets a call
 * trace and no OpenCL device. The remaining helpers read an instance's private record and judge
 * the image counters after a render.
 */
#include "tests/timeslice/time_slice_effect.h"

#include <stdexcept>

namespace vekt::testing {

// Overrides these two settings whatever the caller chose and keeps the rest, such as
// topDownCpuImages.
host::HostOptions timeSliceHost(host::HostOptions options)
{
    options.openCLDevice = false;
    options.traceCalls = true;
    return options;
}

LoadedPlugin loadTimeSlice(host::HostOptions options)
{
    return loadPlugin(kTimeSlice, timeSliceHost(std::move(options)));
}

// The three steps run in this order, and clearing the trace leaves only later calls in it. A
// failed step is reported but does not stop the others.
LoadedPlugin describedInContext(const std::string& context, host::HostOptions options)
{
    LoadedPlugin loaded = loadTimeSlice(std::move(options));
    EXPECT_EQ(loaded.plugin->load(), kOfxStatOK);
    EXPECT_EQ(loaded.plugin->describe(), kOfxStatOK);
    EXPECT_EQ(loaded.plugin->describeInContext(context), kOfxStatOK);
    loaded.host->clearTrace();
    return loaded;
}

EffectUnderTest createTimeSlice(const std::string& context, host::HostOptions options)
{
    return createEffect(kTimeSlice, context, timeSliceHost(std::move(options)));
}

// The reference points into the instance's own data and must not outlive it.
const TimeSliceInstance& recordOf(host::Instance& instance)
{
    const void* record = instance.object().properties().getPointer(kOfxPropInstanceData);
    if (record == nullptr) throw std::logic_error("the instance holds no record");
    return *static_cast<const TimeSliceInstance*>(record);
}

::testing::AssertionResult everyImageReleasedOnce(const host::RecordingHooks& hooks)
{
    const host::HostCounters& counters = hooks.counters;
    // Equal totals are not enough: releasing one image twice while another stays held would
    // balance them, so the other two counters must be zero as well.
    if (counters.imagesFetched == counters.imagesReleased && counters.imagesLeftHeld == 0 &&
        counters.unknownImageReleases == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << counters.imagesFetched << " images fetched, " << counters.imagesReleased
           << " released, " << counters.imagesLeftHeld << " left held, "
           << counters.unknownImageReleases << " releases of images not held";
}

}  // namespace vekt::testing
