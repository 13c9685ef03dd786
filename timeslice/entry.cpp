// The library's two exported functions, its plug-in record and the action dispatch.
#include <cstring>
#include <new>

#include "timeslice/actions.h"
#include "timeslice/suites.h"

namespace vekt::timeslice {
namespace {

// The host calls this before it sends any action. Only the pointer is kept, so the host's record
// must stay alive while the library is in use.
void setHost(OfxHost* host)
{
    gHost = host;
}

// Expects a non-null action, which mainEntry has checked. The argument sets are handed on only to
// the handlers that read or write them.
OfxStatus dispatch(const char* action, OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs)
{
    const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
    if (is(kOfxActionDescribe)) return describe(effect);
    if (is(kOfxImageEffectActionDescribeInContext)) return describeInContext(effect, inArgs);
    // Nothing to set up at load: the suites are fetched by describe.
    if (is(kOfxActionLoad)) return kOfxStatOK;
    if (is(kOfxActionUnload)) return kOfxStatOK;
    if (is(kOfxActionCreateInstance)) return createInstance(effect);
    if (is(kOfxActionDestroyInstance)) return destroyInstance(effect);
    // Never an identity: the host always renders.
    if (is(kOfxImageEffectActionIsIdentity)) return kOfxStatReplyDefault;
    if (is(kOfxImageEffectActionRender)) return render(effect, inArgs);
    if (is(kOfxImageEffectActionGetRegionOfDefinition)) {
        return regionOfDefinition(effect, inArgs, outArgs);
    }
    if (is(kOfxImageEffectActionGetRegionsOfInterest)) {
        return regionsOfInterest(effect, inArgs, outArgs);
    }
    if (is(kOfxImageEffectActionGetClipPreferences)) return clipPreferences(effect, outArgs);
    // No parameter change alters any state of the effect.
    if (is(kOfxActionInstanceChanged)) return kOfxStatReplyDefault;
    if (is(kOfxImageEffectActionGetTimeDomain)) return timeDomain(effect, outArgs);
    if (is(kOfxImageEffectActionGetFramesNeeded)) return framesNeeded(effect, inArgs, outArgs);
    // An action not listed above is left to the host's default behaviour.
    return kOfxStatReplyDefault;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs)
{
    // strcmp on a null name would be undefined behaviour.
    if (action == nullptr) return kOfxStatReplyDefault;
    const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    // No exception may cross the C interface into the host. The strings, vectors and map built by
    // framesNeeded and the region actions can throw bad_alloc, which gets its own status.
    try {
        return dispatch(action, effect, inArgs, outArgs);
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

// Has static storage because the host keeps the pointer OfxGetPlugin returns. Hosts recognise the
// effect in saved projects by its identifier and major version, here 1, so changing either cuts it
// off from them.
OfxPlugin plugin = {kOfxImageEffectPluginApi,
                    kOfxImageEffectPluginApiVersion,
                    "com.vekt.am.qrx.timeslice",
                    1,
                    0,
                    setHost,
                    mainEntry};

}  // namespace
}  // namespace vekt::timeslice

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    // Any other index, negative ones included, gives null; the count below must agree with this.
    return nth == 0 ? &vekt::timeslice::plugin : nullptr;
}

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return 1;
}
