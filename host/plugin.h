// One image-effect plug-in of a loaded library, driven by our host: its actions, its
// descriptor and the descriptors of the contexts it has been described in.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/effect_object.h"
#include "host/plugin_library.h"
#include "openfx/core.h"

namespace vekt::host {

class Host;
class Instance;

class Plugin {
public:
    Plugin(Host& host, std::shared_ptr<PluginLibrary> library, int index);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    // Sends the unload action if the load action was sent.
    ~Plugin();

    Host& host() const { return host_; }
    const OfxPlugin& record() const { return *record_; }
    std::string identifier() const;
    bool isImageEffect() const;
    const PluginLibrary& library() const { return *library_; }

    // Sends the action; one the plug-in lets an exception out of fails (kOfxStatFailed), with
    // a message, and is counted.
    OfxStatus action(const char* name, const void* handle, PropertySet* inArgs,
                     PropertySet* outArgs) const;
    unsigned exceptionsCaught() const { return exceptionsCaught_; }

    // Hands over the host record and sends the load action.
    OfxStatus load();
    // Sends the unload action if the load action was sent and it has not been unloaded since.
    void unload();
    // Describes the effect afresh on a new descriptor.
    OfxStatus describe();
    EffectObject& descriptor();
    std::vector<std::string> supportedContexts() const;
    // Whether the plug-in declares OpenCL renders of images, of buffers, or either.
    bool rendersWithOpenCL() const;
    bool rendersWithOpenCLImages() const;
    bool rendersWithOpenCLBuffers() const;
    OfxStatus describeInContext(const std::string& context);
    // Null when the effect has not been described in that context.
    EffectObject* contextDescriptor(const std::string& context) const;

    // Loads, describes and describes in the context as needed, then creates an instance.
    std::unique_ptr<Instance> createInstance(const std::string& context);

private:
    Host& host_;
    std::shared_ptr<PluginLibrary> library_;
    OfxPlugin* record_;
    bool loaded_ = false;
    std::unique_ptr<EffectObject> descriptor_;
    std::map<std::string, std::unique_ptr<EffectObject>> contexts_;
    mutable std::atomic<unsigned> exceptionsCaught_{0};
};

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string statusName(OfxStatus status);

}  // namespace vekt::host
