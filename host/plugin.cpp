/*
 * Drives one plug-in through its life: checking its record, loading, describing, creating
 * instances and unloading. Every action goes through Plugin::action, which keeps C++ exceptions
 * from crossing into the host and turns them into a failed status with a message. createInstance
 * is the usual way in and runs whichever of the earlier steps are still needed, in the order load,
 * describe, describe in context. Descriptors are kept between calls, so later instances reuse
 * them.
 */
#include "host/plugin.h"

#include <cxxabi.h>

#include <algorithm>
#include <utility>

#include "host/host.h"
#include "host/instance.h"
#include "host/render_state.h"
#include "host/schemas.h"
#include "host/trace.h"
#include "openfx/image_effect.h"
#include "openfx/message.h"
#include "openfx/opencl.h"

namespace vekt::host {

// Refuses a record that is absent or lacks an entry point the host must call, so the other methods
// use both without checking. The record comes from the library, which the shared pointer keeps
// open for as long as this object lives. A constructor that throws runs no destructor, so no
// unload action is sent to a refused plug-in.
Plugin::Plugin(Host& host, std::shared_ptr<PluginLibrary> library, int index)
    : host_(host), library_(std::move(library)), record_(library_->plugin(index))
{
    if (record_ == nullptr) {
        throw PluginLoadError(library_->binary().string() + " has no plug-in " +
                              std::to_string(index));
    }
    if (record_->mainEntry == nullptr || record_->setHost == nullptr) {
        throw PluginLoadError(library_->binary().string() + ": plug-in " + std::to_string(index) +
                              " (" + identifier() + ") has no " +
                              (record_->mainEntry == nullptr ? "main entry point" : "setHost"));
    }
}

Plugin::~Plugin()
{
    // Must happen in the destructor's body, while the library and the members that action uses
    // still exist.
    unload();
}

void Plugin::unload()
{
    contexts_.clear();
    // The flag is cleared before the action goes out, so a second call, such as the destructor's
    // after an explicit unload, sends nothing.
    if (std::exchange(loaded_, false)) action(kOfxActionUnload, nullptr, nullptr, nullptr);
}

std::string Plugin::identifier() const
{
    return record_->pluginIdentifier != nullptr ? record_->pluginIdentifier : "";
}

bool Plugin::isImageEffect() const
{
    // The API name is compared as text, since the plug-in's string is a different pointer from the
    // host's. The null test comes first because a std::string cannot be built from null.
    return record_->pluginApi != nullptr &&
           std::string(record_->pluginApi) == kOfxImageEffectPluginApi &&
           record_->apiVersion == kOfxImageEffectPluginApiVersion;
}

OfxStatus Plugin::action(const char* name, const void* handle, PropertySet* inArgs,
                         PropertySet* outArgs) const
{
    // Lives until the action returns or throws.
    const ActionScope scope(host_);
    try {
        return record_->mainEntry(name, handle, inArgs != nullptr ? handleOf(*inArgs) : nullptr,
                                  outArgs != nullptr ? handleOf(*outArgs) : nullptr);
    } catch (const abi::__forced_unwind&) {
        // glibc cancels a thread by unwinding it with this exception and aborts the process if a
        // handler swallows it, so this handler has to come before the catch-all.
        throw;  // a thread being cancelled, which must go on unwinding
    } catch (...) {
        // No exception may leave a plug-in's entry point; one that does fails its action here
        // rather than unwinding through the host.
        ++exceptionsCaught_;
        HostMessage said{kOfxMessageError, name,
                         identifier() + " let a C++ exception out of " + std::string(name)};
        // The message goes to the render that is current, if there is one, and to the host
        // otherwise.
        if (ActiveRender* render = ActiveRender::current()) {
            render->addMessage(std::move(said));
        } else {
            host_.addMessage(std::move(said));
        }
        return kOfxStatFailed;
    }
}

OfxStatus Plugin::load()
{
    // The host record has to arrive before the first action, since the plug-in needs it to fetch
    // the suites.
    record_->setHost(host_.record());
    const OfxStatus status = action(kOfxActionLoad, nullptr, nullptr, nullptr);
    // A plug-in that does not handle the load action answers kOfxStatReplyDefault, which counts as
    // loaded. After any other answer unload sends nothing.
    loaded_ = status == kOfxStatOK || status == kOfxStatReplyDefault;
    return status;
}

OfxStatus Plugin::describe()
{
    // The context descriptors were started from the old descriptor's properties, so they go with
    // it. References obtained from descriptor() and pointers from contextDescriptor() are no
    // longer valid after this call.
    contexts_.clear();
    descriptor_ = std::make_unique<EffectObject>(host_, EffectObject::Kind::Descriptor,
                                                 effectDescriptorProperties());
    // Set before the action so that the plug-in can read its own path while describing itself.
    descriptor_->properties().assign(kOfxPluginPropFilePath, {library_->location().string()});
    return action(kOfxActionDescribe, handleOf(*descriptor_), nullptr, nullptr);
}

EffectObject& Plugin::descriptor()
{
    if (descriptor_ == nullptr) throw PluginError(identifier() + " has not been described");
    return *descriptor_;
}

std::vector<std::string> Plugin::supportedContexts() const
{
    if (descriptor_ == nullptr) return {};
    return descriptor_->properties().getStrings(kOfxImageEffectPropSupportedContexts);
}

bool Plugin::rendersWithOpenCL() const
{
    return rendersWithOpenCLImages() || rendersWithOpenCLBuffers();
}

bool Plugin::rendersWithOpenCLImages() const
{
    // Only the exact text "true" counts; any other value means no support.
    return descriptor_ != nullptr &&
           descriptor_->properties().getString(kOfxImageEffectPropOpenCLSupported) == "true";
}

bool Plugin::rendersWithOpenCLBuffers() const
{
    return descriptor_ != nullptr &&
           descriptor_->properties().getString(kOfxImageEffectPropOpenCLRenderSupported) == "true";
}

OfxStatus Plugin::describeInContext(const std::string& context)
{
    // Starts from the main descriptor's properties, so describe must have run; otherwise
    // descriptor() throws.
    auto object = std::make_unique<EffectObject>(host_, EffectObject::Kind::ContextDescriptor,
                                                 descriptor().properties());
    PropertySet inArgs;
    inArgs.declare(kOfxImageEffectPropContext, PropertyType::String, 1, {context}, true);
    const OfxStatus status =
        action(kOfxImageEffectActionDescribeInContext, handleOf(*object), &inArgs, nullptr);
    // Replaces an earlier descriptor of the same context, whose pointers then dangle.
    contexts_[context] = std::move(object);
    return status;
}

EffectObject* Plugin::contextDescriptor(const std::string& context) const
{
    const auto found = contexts_.find(context);
    return found == contexts_.end() ? nullptr : found->second.get();
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context)
{
    const auto ok = [](OfxStatus status) {
        return status == kOfxStatOK || status == kOfxStatReplyDefault;
    };
    if (!loaded_ && !ok(load())) throw PluginError(identifier() + " failed to load");
    if (descriptor_ == nullptr) {
        const OfxStatus status = describe();
        if (!ok(status)) {
            throw PluginError(identifier() + " failed to describe: " + statusName(status));
        }
    }
    // Known only once the plug-in has been described. Checking here keeps it from being asked to
    // describe itself in a context it never declared.
    const auto contexts = supportedContexts();
    if (std::find(contexts.begin(), contexts.end(), context) == contexts.end()) {
        throw PluginError(identifier() + " does not support the context " + context);
    }
    if (contextDescriptor(context) == nullptr) {
        const OfxStatus status = describeInContext(context);
        if (!ok(status)) {
            throw PluginError(identifier() + " failed to describe in " + context + ": " +
                              statusName(status));
        }
    }
    auto instance = std::make_unique<Instance>(*this, context);
    // The constructor reports the outcome as a status rather than by throwing. On failure the
    // instance is destroyed as the exception leaves.
    if (!ok(instance->createStatus())) {
        throw PluginError(identifier() + " failed to create an instance: " +
                          statusName(instance->createStatus()));
    }
    return instance;
}

std::string statusName(OfxStatus status)
{
    switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatUnlicensed: return "kOfxStatUnlicensed";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    // Codes not listed keep their number, so 99 reads "status 99".
    default: return "status " + std::to_string(status);
    }
}

}  // namespace vekt::host
