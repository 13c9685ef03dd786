/*
 * Gives plug-ins their way into a host: the C record carries a property set handle, and a
 * process-wide map turns that handle back into the Host whose suites are wanted. A host enters the
 * map at the end of its construction and leaves it at the start of its destruction, so lookups
 * find fully built hosts. Suite requests, messages and trace events gather under one mutex per
 * host and are handed out as copies.
 */
#include "host/host.h"

#include <cstring>
#include <map>

#include "host/parameter_suite.h"
#include "host/property_suite.h"
#include "host/schemas.h"
#include "host/suites.h"
#include "host/trace.h"
#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/opencl.h"
#include "openfx/param.h"
#include "openfx/progress.h"
#include "openfx/property.h"
#include "openfx/timeline.h"

namespace vekt::host {

namespace {

std::mutex hostsMutex;
std::map<OfxPropertySetHandle, Host*> hosts;

// The callback gets no user pointer, so the host is recovered from the handle. An unknown handle
// or a null name stops here, because Host::fetchSuite reads the name unchecked.
const void* fetchSuiteOfHost(OfxPropertySetHandle handle, const char* name, int version)
{
    Host* host = Host::fromHandle(handle);
    return host != nullptr && name != nullptr ? host->fetchSuite(name, version) : nullptr;
}

struct SuiteEntry {
    const char* name;
    int version;
    const void* (*suite)();
};

// Wraps a typed suite getter as a function returning `const void*`, so that getters of different
// types fit one table.
template <typename Suite, const Suite& (*Get)()>
const void* suiteOf()
{
    return &Get();
}

const SuiteEntry kSuites[] = {
    {kOfxImageEffectSuite, 1, suiteOf<OfxImageEffectSuiteV1, imageEffectSuite>},
    {kOfxPropertySuite, 1, suiteOf<OfxPropertySuiteV1, propertySuite>},
    {kOfxParameterSuite, 1, suiteOf<OfxParameterSuiteV1, parameterSuite>},
    {kOfxMemorySuite, 1, suiteOf<OfxMemorySuiteV1, memorySuite>},
    {kOfxMultiThreadSuite, 1, suiteOf<OfxMultiThreadSuiteV1, multiThreadSuite>},
    {kOfxMessageSuite, 1, suiteOf<OfxMessageSuiteV1, messageSuiteV1>},
    {kOfxMessageSuite, 2, suiteOf<OfxMessageSuiteV2, messageSuiteV2>},
    {kOfxProgressSuite, 1, suiteOf<OfxProgressSuiteV1, progressSuiteV1>},
    {kOfxProgressSuite, 2, suiteOf<OfxProgressSuiteV2, progressSuiteV2>},
    {kOfxTimeLineSuite, 1, suiteOf<OfxTimeLineSuiteV1, timeLineSuite>},
    {kOfxOpenCLProgramSuite, 1, suiteOf<OfxOpenCLProgramSuiteV1, openCLProgramSuite>},
};

}  // namespace

// Members are initialised in the order the class declares them: options_ first, as others read it,
// and properties_ before the record that takes its handle. Finding no device, or an OpenCLError
// while opening one, does not fail the host; compute_ stays null and computeError_ holds the
// reason.
Host::Host(HostOptions options)
    : options_(std::move(options)),
      properties_(hostProperties({options_.multipleClipDepths, options_.offersOpenCL})),
      record_{handleOf(properties_), fetchSuiteOfHost},
      hooks_(options_.hooks != nullptr ? options_.hooks : std::make_shared<HostHooks>())
{
    if (options_.openCLDevice) {
        try {
            compute_ = ComputeContext::create(options_.deviceName);
            if (compute_ == nullptr) {
                computeError_ = options_.deviceName.empty()
                                    ? "no OpenCL device with image support was found"
                                    : "no OpenCL device named like \"" + options_.deviceName + "\"";
            }
        } catch (const OpenCLError& error) {
            computeError_ = error.what();
        }
    } else {
        computeError_ = "OpenCL is switched off";
    }
    std::lock_guard lock(hostsMutex);
    // Registered last, so a constructor that throws earlier leaves no dangling entry.
    hosts[record_.host] = this;
}

Host::~Host()
{
    std::lock_guard lock(hostsMutex);
    hosts.erase(record_.host);
}

// The lock is released on return, so the caller must make sure the host outlives its use of the
// pointer.
Host* Host::fromHandle(OfxPropertySetHandle handle)
{
    std::lock_guard lock(hostsMutex);
    const auto found = hosts.find(handle);
    return found == hosts.end() ? nullptr : found->second;
}

const void* Host::fetchSuite(const char* name, int version)
{
    traceCall("fetchSuite", std::string(name) + ' ' + std::to_string(version));
    const void* suite = nullptr;
    const bool offered = options_.offersOpenCL || std::strcmp(name, kOfxOpenCLProgramSuite) != 0;
    if (offered && !hooks_->withholdsSuite(name)) {
        for (const SuiteEntry& entry : kSuites) {
            // Versions must match exactly: the message suite has entries for 1 and 2, and asking
            // for 3 gives null.
            if (std::strcmp(entry.name, name) == 0 && entry.version == version) {
                suite = entry.suite();
            }
        }
    }
    // Taken only after the hook has answered: mutex_ is not recursive, so a hook that added a
    // message or trace event to this host would deadlock under it. Refused requests are recorded
    // too.
    std::lock_guard lock(mutex_);
    suiteRequests_.push_back({name, version, suite != nullptr});
    return suite;
}

std::vector<SuiteRequest> Host::suiteRequests() const
{
    std::lock_guard lock(mutex_);
    return suiteRequests_;
}

void Host::clearSuiteRequests()
{
    std::lock_guard lock(mutex_);
    suiteRequests_.clear();
}

void Host::addMessage(HostMessage message)
{
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

std::vector<HostMessage> Host::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace vekt::host

namespace vekt::host {

void Host::appendTrace(std::string event)
{
    std::lock_guard lock(mutex_);
    trace_.push_back(std::move(event));
}

std::vector<std::string> Host::trace() const
{
    std::lock_guard lock(mutex_);
    return trace_;
}

void Host::clearTrace()
{
    std::lock_guard lock(mutex_);
    trace_.clear();
}

}  // namespace vekt::host
