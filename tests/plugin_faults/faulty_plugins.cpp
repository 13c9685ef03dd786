// One bundle of three plug-ins, two of them faulty past describe: one crashes when it is
// described in a context, one when an instance of it is made; the third is sound. A host must
// lay each crash at its plug-in's door and still offer the sound one.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/property.h"

namespace {

enum class Fault { InContext, OnCreate, None };

OfxHost* gHost = nullptr;

const OfxPropertySuiteV1* properties()
{
    return static_cast<const OfxPropertySuiteV1*>(gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1));
}

const OfxImageEffectSuiteV1* effects()
{
    return static_cast<const OfxImageEffectSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxImageEffectSuite, 1));
}

void setHost(OfxHost* host)
{
    gHost = host;
}

// Abort rather than a stray access, so that the crash is the same under the sanitizers, which
// report and end the process their own way on one.
void crash()
{
    std::abort();
}

OfxStatus describe(const void* handle, const char* label)
{
    OfxPropertySetHandle effect = nullptr;
    effects()->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &effect);
    properties()->propSetString(effect, kOfxPropLabel, 0, label);
    properties()->propSetString(effect, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    properties()->propSetString(effect, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus describeInContext(const void* handle)
{
    auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    for (const char* name : {kOfxImageEffectOutputClipName, kOfxImageEffectSimpleSourceClipName}) {
        OfxPropertySetHandle clip = nullptr;
        effects()->clipDefine(effect, name, &clip);
        properties()->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    }
    return kOfxStatOK;
}

template <Fault fault>
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle)
{
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(handle, fault == Fault::InContext ? "Crash In Context"
                                : fault == Fault::OnCreate ? "Crash On Create"
                                                           : "Sound");
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        if (fault == Fault::InContext) crash();
        return describeInContext(handle);
    }
    if (std::strcmp(action, kOfxActionCreateInstance) == 0 && fault == Fault::OnCreate) crash();
    return kOfxStatReplyDefault;
}

OfxPlugin records[] = {
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "com.vekt.test:CrashInContext", 1, 0, setHost,
     mainEntry<Fault::InContext>},
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "com.vekt.test:CrashOnCreate", 1, 0, setHost,
     mainEntry<Fault::OnCreate>},
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "com.vekt.test:Sound", 1, 0, setHost,
     mainEntry<Fault::None>},
};

}  // namespace

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return 3;
}

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    return nth >= 0 && nth < 3 ? &records[nth] : nullptr;
}
