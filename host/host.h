// Our OpenFX host: the host record and suites a plug-in is given, the OpenCL device it renders
// on, and the switches that let tests withhold suites and make host services fail.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/opencl.h"
#include "host/program_cache.h"
#include "host/property_set.h"
#include "openfx/core.h"

namespace vekt::host {

// How the render arguments carry the queue's OpenCL context: hosts that follow the published
// standard hand over the queue alone.
enum class ContextProperty { Given, Null, Absent };

struct ImageExtent {
    int width = 0;
    int height = 0;
};

struct HostOptions {
    // Suites that fetchSuite answers with null, by name.
    std::set<std::string> withheldSuites;
    ContextProperty openCLContext = ContextProperty::Given;
    // Whether to open an OpenCL device at all, and which (the first whose name contains it).
    bool openCLDevice = true;
    std::string deviceName;
    bool multipleClipDepths = true;
    // CPU images stored top down, with negative row bytes.
    bool topDownCpuImages = false;
    // Keeps a trace of the suite calls plug-ins make during actions.
    bool traceCalls = false;
    // Whether the host offers OpenCL renders at all. Without, as many hosts, it hands every
    // image over in memory, never sets "OfxImageEffectPropOpenCLEnabled" and has no program
    // suite.
    bool offersOpenCL = true;
    // Renders windows in tiles of at most this size, as hosts that render in tiles do, for
    // effects that support tiles.
    std::optional<ImageExtent> tileSize;
};

// Failures tests can ask for. Each is consulted at the moment the service is used.
struct HostFaults {
    std::function<bool()> programBuildFails;
    std::function<bool(const std::string& clip, OfxTime time)> imageFetchFails;
    // The clip's images come without their OpenCL image.
    std::function<bool(const std::string& clip)> openCLImageWithheld;
    // The clip's OpenCL image is made of this size instead of the window's, in fenced memory
    // that the end of the render checks (see HostCounters::fencesBroken).
    std::function<std::optional<ImageExtent>(const std::string& clip)> openCLImageExtent;
};

struct HostCounters {
    std::atomic<int> imagesFetched{0};
    std::atomic<int> imagesReleased{0};
    std::atomic<int> unknownImageReleases{0};
    std::atomic<int> imagesLeftHeld{0};
    std::atomic<int> memoryAllocations{0};
    // Images of another size than the window that the render wrote past their end, or wrote
    // outside the part of the window they cover (any write at all for a source).
    std::atomic<int> fencesBroken{0};
    // Time spent filling OpenCL images from host memory and reading outputs back.
    std::atomic<long long> uploadNanoseconds{0};
    std::atomic<long long> downloadNanoseconds{0};
};

struct SuiteRequest {
    std::string name;
    int version;
    bool given;
};

struct HostMessage {
    std::string type;
    std::string id;
    std::string text;
    bool operator==(const HostMessage&) const = default;
};

class Host {
public:
    explicit Host(HostOptions options = {});
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    // The record handed to a plug-in's set-host function.
    OfxHost* record() { return &record_; }
    PropertySet& properties() { return properties_; }
    const HostOptions& options() const { return options_; }
    HostFaults& faults() { return faults_; }
    HostCounters& counters() { return counters_; }

    // The OpenCL context and queue renders use; null when no device could be opened.
    ComputeContext* compute() const { return compute_.get(); }
    // Why no device could be opened, when `compute()` is null.
    const std::string& computeError() const { return computeError_; }
    ProgramCache& programs() { return programs_; }

    const void* fetchSuite(const char* name, int version);
    std::vector<SuiteRequest> suiteRequests() const;
    void clearSuiteRequests();

    void addMessage(HostMessage message);
    std::vector<HostMessage> messages() const;

    // The suite calls traced so far ("propGetDouble OfxPropTime", ...); tests may add their
    // own events, such as the OpenCL calls they observe, to see them in the same order.
    void appendTrace(std::string event);
    std::vector<std::string> trace() const;
    void clearTrace();

    static Host* fromHandle(OfxPropertySetHandle handle);

private:
    HostOptions options_;
    PropertySet properties_;
    OfxHost record_;
    HostFaults faults_;
    HostCounters counters_;
    std::unique_ptr<ComputeContext> compute_;
    std::string computeError_;
    ProgramCache programs_;

    mutable std::mutex mutex_;
    std::vector<SuiteRequest> suiteRequests_;
    std::vector<HostMessage> messages_;
    std::vector<std::string> trace_;
};

}  // namespace vekt::host
