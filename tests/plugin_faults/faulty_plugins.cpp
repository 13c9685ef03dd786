// Plug-ins faulty past describe: each crashes, hangs or lets a C++ exception out in one action,
// from describe-in-context to destroying an instance, or in an action the host never sends, one
// of them only once its parameter is set; and a sound one. A host must lay each fault at its plug-in's door and still offer the others.
// Built as two bundles: the one that hangs with the sound one (VEKT_FAULTY_HANGING), which
// costs a host its step's time, and all the others.
#include <array>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/param.h"
#include "openfx/property.h"

namespace {

// AbortWhenSet aborts only when its parameter "Level" is not at its default, 0.
enum class Fault { Abort, Segv, Throw, Hang, AbortWhenSet, None };

struct FaultyPlugin {
    const char* identifier;
    const char* label;
    const char* action;  // the action it fails in; null for none
    Fault fault;
    const char* context = kOfxImageEffectContextFilter;  // the one it supports
};

// The plug-ins of the bundle, in its order; tests/plugin_faults/plugin_faults_test.cpp has what
// a host makes of each.
constexpr FaultyPlugin kPlugins[] = {
    {"com.vekt.test:ThrowInDescribe", "Throw In Describe", kOfxActionDescribe, Fault::Throw},
    {"com.vekt.test:CrashInContext", "Crash In Context", kOfxImageEffectActionDescribeInContext, Fault::Abort},
    {"com.vekt.test:CrashOnCreate", "Crash On Create", kOfxActionCreateInstance, Fault::Abort},
    {"com.vekt.test:CrashInClipPreferences", "Crash In Clip Preferences", kOfxImageEffectActionGetClipPreferences,
     Fault::Abort},
    {"com.vekt.test:SegvInFramesNeeded", "Segv In Frames Needed", kOfxImageEffectActionGetFramesNeeded, Fault::Segv},
    {"com.vekt.test:ThrowInClipPreferences", "Throw In Clip Preferences", kOfxImageEffectActionGetClipPreferences,
     Fault::Throw},
    {"com.vekt.test:CrashOnDestroy", "Crash On Destroy", kOfxActionDestroyInstance, Fault::Abort},
    {"com.vekt.test:CrashOnUnload", "Crash On Unload", kOfxActionUnload, Fault::Abort},
    // A context of its own naming, tabs and line breaks in it, as the host reports where it is.
    {"com.vekt.test:CrashInOddContext", "Crash In Odd Context", kOfxImageEffectActionGetClipPreferences, Fault::Abort,
     "OfxImageEffectContextOdd\tone\nindeed"},
    {"com.vekt.test:HangInFramesNeeded", "Hang In Frames Needed", kOfxImageEffectActionGetFramesNeeded, Fault::Hang},
    {"com.vekt.test:CrashOnLevel", "Crash On Level", kOfxImageEffectActionGetClipPreferences, Fault::AbortWhenSet},
    // Actions the host does not send outside a render: these plug-ins are usable.
    {"com.vekt.test:CrashInTimeDomain", "Crash In Time Domain", kOfxImageEffectActionGetTimeDomain, Fault::Abort},
    {"com.vekt.test:CrashInIsIdentity", "Crash In Is Identity", kOfxImageEffectActionIsIdentity, Fault::Abort},
    {"com.vekt.test:CrashInInstanceChanged", "Crash In Instance Changed", kOfxActionInstanceChanged, Fault::Abort},
    // Usable, and its renders fail.
    {"com.vekt.test:ThrowInRender", "Throw In Render", kOfxImageEffectActionRender, Fault::Throw},
    {"com.vekt.test:Sound", "Sound", nullptr, Fault::None},
};

#if defined(VEKT_FAULTY_HANGING)
constexpr bool kHanging = true;
#else
constexpr bool kHanging = false;
#endif

constexpr bool inThisBundle(const FaultyPlugin& plugin)
{
    return plugin.fault == Fault::None || (plugin.fault == Fault::Hang) == kHanging;
}

// The indices of this bundle's plug-ins in kPlugins.
constexpr auto kChosen = [] {
    std::array<int, std::size(kPlugins)> chosen{};
    int count = 0;
    for (int index = 0; index < static_cast<int>(std::size(kPlugins)); ++index) {
        if (inThisBundle(kPlugins[index])) chosen[static_cast<std::size_t>(count++)] = index;
    }
    return std::pair(chosen, count);
}();
constexpr int kCount = kChosen.second;

OfxHost* gHost = nullptr;

const OfxPropertySuiteV1* properties()
{
    return static_cast<const OfxPropertySuiteV1*>(gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1));
}

const OfxImageEffectSuiteV1* effects()
{
    return static_cast<const OfxImageEffectSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxImageEffectSuite, 1));
}

const OfxParameterSuiteV1* parameters()
{
    return static_cast<const OfxParameterSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxParameterSuite, 1));
}

OfxParamSetHandle paramSetOf(const void* handle)
{
    OfxParamSetHandle set = nullptr;
    effects()->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
    return set;
}

double level(const void* handle)
{
    OfxParamHandle param = nullptr;
    double value = 0.0;
    parameters()->paramGetHandle(paramSetOf(handle), "Level", &param, nullptr);
    parameters()->paramGetValue(param, &value);
    return value;
}

void setHost(OfxHost* host)
{
    gHost = host;
}

// Abort rather than a stray access where the kind of crash does not matter, so that the crash
// is the same under the sanitizers, which report and end the process their own way on one.
[[noreturn]] void fail(Fault fault)
{
    switch (fault) {
    case Fault::Segv: std::raise(SIGSEGV); break;
    case Fault::Throw: throw std::runtime_error("a plug-in's own error");
    case Fault::Hang:
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    default: break;
    }
    std::abort();
}

OfxStatus describe(const void* handle, const char* label, const char* context)
{
    OfxPropertySetHandle effect = nullptr;
    effects()->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &effect);
    properties()->propSetString(effect, kOfxPropLabel, 0, label);
    properties()->propSetString(effect, kOfxImageEffectPropSupportedContexts, 0, context);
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
    OfxPropertySetHandle levelProperties = nullptr;
    parameters()->paramDefine(paramSetOf(handle), kOfxParamTypeDouble, "Level", &levelProperties);
    return kOfxStatOK;
}

// Every pixel of the output mid grey and opaque: what a render of these plug-ins shows.
OfxStatus render(const void* handle)
{
    auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    OfxImageClipHandle output = nullptr;
    OfxPropertySetHandle image = nullptr;
    if (effects()->clipGetHandle(effect, kOfxImageEffectOutputClipName, &output, nullptr) != kOfxStatOK ||
        effects()->clipGetImage(output, 0.0, nullptr, &image) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    void* data = nullptr;
    int bounds[4] = {};
    int rowBytes = 0;
    properties()->propGetPointer(image, kOfxImagePropData, 0, &data);
    properties()->propGetIntN(image, kOfxImagePropBounds, 4, bounds);
    properties()->propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes);
    for (int y = 0; y < bounds[3] - bounds[1]; ++y) {
        auto* row = reinterpret_cast<float*>(static_cast<char*>(data) + static_cast<std::ptrdiff_t>(y) * rowBytes);
        for (int x = 0; x < bounds[2] - bounds[0]; ++x) {
            for (int channel = 0; channel < 4; ++channel) row[x * 4 + channel] = channel == 3 ? 1.0f : 0.5f;
        }
    }
    effects()->clipReleaseImage(image);
    return kOfxStatOK;
}

template <int index>
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle)
{
    constexpr FaultyPlugin plugin = kPlugins[index];
    if constexpr (plugin.action != nullptr) {
        if (std::strcmp(action, plugin.action) == 0 && (plugin.fault != Fault::AbortWhenSet || level(handle) != 0.0)) {
            fail(plugin.fault);
        }
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) return describe(handle, plugin.label, plugin.context);
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return describeInContext(handle);
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) return render(handle);
    return kOfxStatReplyDefault;
}

template <int... nth>
constexpr auto recordsOf(std::integer_sequence<int, nth...>)
{
    return std::array<OfxPlugin, sizeof...(nth)>{
        OfxPlugin{kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion,
                  kPlugins[kChosen.first[nth]].identifier, 1, 0, setHost, mainEntry<kChosen.first[nth]>}...};
}

auto records = recordsOf(std::make_integer_sequence<int, kCount>());

}  // namespace

OFX_EXPORT int OfxGetNumberOfPlugins(void)
{
    return kCount;
}

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth)
{
    return nth >= 0 && nth < kCount ? &records[static_cast<std::size_t>(nth)] : nullptr;
}
