/*
 * Answers the host's questions from public members that a test fills in, and adds up the events
 * the host reports. Each fault query asks its callback if there is one and otherwise lets the host
 * carry on as normal; record is the one place where the counters change.
 */
#include "host/recording_hooks.h"

#include <utility>

namespace vekt::host {

std::shared_ptr<RecordingHooks> RecordingHooks::withholding(std::set<std::string> suites)
{
    auto hooks = std::make_shared<RecordingHooks>();
    hooks->withheldSuites.insert(suites.begin(), suites.end());
    return hooks;
}

bool RecordingHooks::withholdsSuite(std::string_view name) const
{
    return withheldSuites.contains(name);
}

bool RecordingHooks::failsProgramBuild()
{
    // An empty std::function tests false, and calling one would throw std::bad_function_call,
    // hence the test before the call here and in the queries below.
    return faults.programBuildFails && faults.programBuildFails();
}

bool RecordingHooks::failsImageFetch(const std::string& clip, OfxTime time)
{
    return faults.imageFetchFails && faults.imageFetchFails(clip, time);
}

bool RecordingHooks::withholdsOpenCLImage(const std::string& clip)
{
    return faults.openCLImageWithheld && faults.openCLImageWithheld(clip);
}

std::optional<ImageExtent> RecordingHooks::openCLImageExtent(const std::string& clip)
{
    return faults.openCLImageExtent ? faults.openCLImageExtent(clip) : std::nullopt;
}

void RecordingHooks::alterImage(const std::string& clip, PropertySet& image)
{
    if (faults.imageAltered) faults.imageAltered(clip, image);
}

void RecordingHooks::record(HostEvent event, long long amount)
{
    // The event counters are ints and take the narrowed amount. The two time counters add the full
    // amount, since an int of nanoseconds would overflow after about 2.1 seconds.
    const int count = static_cast<int>(amount);
    switch (event) {
    case HostEvent::ImageFetched:
        counters.imagesFetched += count;
        break;
    case HostEvent::ImageReleased:
        counters.imagesReleased += count;
        break;
    case HostEvent::UnknownImageReleased:
        counters.unknownImageReleases += count;
        break;
    case HostEvent::ImagesLeftHeld:
        counters.imagesLeftHeld += count;
        break;
    case HostEvent::MemoryAllocated:
        counters.memoryAllocations += count;
        break;
    case HostEvent::FenceBroken:
        counters.fencesBroken += count;
        break;
    case HostEvent::UploadNanoseconds:
        counters.uploadNanoseconds += amount;
        break;
    case HostEvent::DownloadNanoseconds:
        counters.downloadNanoseconds += amount;
        break;
    }
}

}  // namespace vekt::host
