// Plug-ins broken as a user may find them on the search path, each built as its own bundle:
// one whose record has no main entry point, one that crashes when it is loaded, and one that
// ends the process while it is described. Which one is chosen when it is built.
#include <cstdlib>
#include <cstring>

#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace {

void setHost(OfxHost*) {}

#if defined(VEKT_BROKEN_NULL_ENTRY)
constexpr const char* kIdentifier = "com.vekt.test:NullEntry";
#elif defined(VEKT_BROKEN_CRASH_ON_LOAD)
constexpr const char* kIdentifier = "com.vekt.test:CrashOnLoad";
#else
constexpr const char* kIdentifier = "com.vekt.test:ExitOnDescribe";
#endif

OfxStatus mainEntry(const char* action, const void*, OfxPropertySetHandle, OfxPropertySetHandle)
{
#if defined(VEKT_BROKEN_CRASH_ON_LOAD)
    if (std::strcmp(action, kOfxActionLoad) == 0) std::abort();
#else
    if (std::strcmp(action, kOfxActionDescribe) == 0) std::_Exit(0);
#endif
    return kOfxStatReplyDefault;
}

#if defined(VEKT_BROKEN_NULL_ENTRY)
constexpr bool kHasMainEntry = false;
#else
constexpr bool kHasMainEntry = true;
#endif

OfxPlugin record = {
    kOfxImageEffectPluginApi,           kOfxImageEffectPluginApiVersion, kIdentifier, 1, 0, setHost,
    kHasMainEntry ? mainEntry : nullptr};

}  // namespace

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return 1;
}

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    return nth == 0 ? &record : nullptr;
}
