// Bundles odd past what a real one is: one that claims a million plug-ins but has a record for
// the first only, and one whose plug-in never returns from setHost. Which is chosen when built.
#include <chrono>
#include <thread>

#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace {

void setHost(OfxHost*)
{
#if defined(VEKT_ODD_HANG)
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
#endif
}

OfxStatus mainEntry(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle)
{
    return kOfxStatReplyDefault;
}

#if defined(VEKT_ODD_HANG)
constexpr const char* kIdentifier = "com.vekt.test:HangInSetHost";
constexpr int kClaimed = 1;
#else
constexpr const char* kIdentifier = "com.vekt.test:Million";
constexpr int kClaimed = 1'000'000;
#endif

OfxPlugin record = {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, kIdentifier, 1, 0, setHost, mainEntry};

}  // namespace

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return kClaimed;
}

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    return nth == 0 ? &record : nullptr;
}
