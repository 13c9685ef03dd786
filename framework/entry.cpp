// The library's two exported functions, its plug-in record and the action dispatch.
#include <cstring>
#include <new>

#include "framework/describe.h"
#include "framework/effect_instance.h"
#include "framework/effect_tables.h"
#include "framework/host_suites.h"
#include "framework/own_device.h"
#include "framework/render_pass.h"
#include "openfx/image_effect.h"

namespace vekt {
namespace {

// The host calls this through the plug-in record; fetchHostSuites and ensureKernel later reach the
// suites through the stored pointer.
void setHost(OfxHost* host)
{
    gHost = host;
}

OfxStatus dispatch(const char* action, const void* handle, OfxPropertySetHandle inArgs)
{
    const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    // Compares the text, not the pointer, since the host may pass its own copy of an action name.
    const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
    if (is(kOfxActionDescribe)) return describe(effect);
    if (is(kOfxImageEffectActionDescribeInContext)) return describeInContext(effect);
    if (is(kOfxActionLoad)) return kOfxStatOK;
    if (is(kOfxActionUnload)) {
        // Closing here releases the OpenCL objects during the unload action instead of leaving
        // them to static destruction.
        OwnDevice::closeShared();
        return kOfxStatOK;
    }
    if (is(kOfxActionCreateInstance)) return createInstance(effect);
    if (is(kOfxActionDestroyInstance)) return destroyInstance(effect);
    if (is(kOfxImageEffectActionRender)) return render(effect, inArgs);
    // Tells the host that the action was not handled, so its default behaviour applies.
    return kOfxStatReplyDefault;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle /*outArgs*/)
{
    // strcmp must not see a null name, so this test comes before dispatch.
    if (action == nullptr) return kOfxStatReplyDefault;
    // No exception may cross the C interface into the host, so each one ends here as a status
    // code.
    try {
        return dispatch(action, handle, inArgs);
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

OfxPlugin plugin = {kOfxImageEffectPluginApi,
                    kOfxImageEffectPluginApiVersion,
                    kEffect.identifier,
                    1,
                    0,
                    setHost,
                    mainEntry};

}  // namespace
}  // namespace vekt

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    // Index 0 is the one valid index, matching the count of 1 that OfxGetNumberOfPlugins reports.
    return nth == 0 ? &vekt::plugin : nullptr;
}

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return 1;
}
