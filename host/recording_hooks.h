// Hooks for tests and benchmarks: the suites to withhold, faults set as callbacks, and counters
// of what the host's services did.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/host_hooks.h"

namespace vekt::host {

// Failures to ask for; an empty callback asks for none.
struct HostFaults {
    std::function<bool()> programBuildFails;
    std::function<bool(const std::string& clip, OfxTime time)> imageFetchFails;
    std::function<bool(const std::string& clip)> openCLImageWithheld;
    std::function<std::optional<ImageExtent>(const std::string& clip)> openCLImageExtent;
    std::function<void(const std::string& clip, PropertySet& image)> imageAltered;
};

struct HostCounters {
    std::atomic<int> imagesFetched{0};
    std::atomic<int> imagesReleased{0};
    std::atomic<int> unknownImageReleases{0};
    std::atomic<int> imagesLeftHeld{0};
    std::atomic<int> memoryAllocations{0};
    std::atomic<int> fencesBroken{0};
    std::atomic<long long> uploadNanoseconds{0};
    std::atomic<long long> downloadNanoseconds{0};
};

class RecordingHooks : public HostHooks {
public:
    // Hooks that withhold these suites, by name, and record everything else.
    static std::shared_ptr<RecordingHooks> withholding(std::set<std::string> suites);

    bool withholdsSuite(std::string_view name) const override;
    bool failsProgramBuild() override;
    bool failsImageFetch(const std::string& clip, OfxTime time) override;
    bool withholdsOpenCLImage(const std::string& clip) override;
    std::optional<ImageExtent> openCLImageExtent(const std::string& clip) override;
    void alterImage(const std::string& clip, PropertySet& image) override;
    void record(HostEvent event, long long amount) override;

    std::set<std::string, std::less<>> withheldSuites;
    HostFaults faults;
    HostCounters counters;
};

}  // namespace vekt::host
