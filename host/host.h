// Our OpenFX host: the host record and suites a plug-in is given and the OpenCL device it renders
// on. Tests and benchmarks reach into its services only through the hooks it is given.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host_hooks.h"
#include "host/opencl.h"
#include "host/program_cache.h"
#include "host/property_set.h"
#include "openfx/core.h"

namespace vekt::host {

// How the render arguments carry the queue's OpenCL context: hosts that follow the published
// standard hand over the queue alone.
enum class ContextProperty { Given, Null, Absent };

struct HostOptions {
    // Null for hooks that withhold, fail and count nothing.
    std::shared_ptr<HostHooks> hooks;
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
    // Which OpenCL form renders use when the plug-in declares both.
    OpenCLForm openCLForm = OpenCLForm::Preferred;
    // Renders windows in tiles of at most this size, as hosts that render in tiles do, for
    // effects that support tiles.
    std::optional<ImageExtent> tileSize;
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
    HostHooks& hooks() const { return *hooks_; }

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
    std::shared_ptr<HostHooks> hooks_;
    std::unique_ptr<ComputeContext> compute_;
    std::string computeError_;
    ProgramCache programs_;

    mutable std::mutex mutex_;
    std::vector<SuiteRequest> suiteRequests_;
    std::vector<HostMessage> messages_;
    std::vector<std::string> trace_;
};

}  // namespace vekt::host
