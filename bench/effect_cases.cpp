#include "bench/effect_cases.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "bench/effect_rig.h"
#include "host/host.h"
#include "host/plugin.h"
#include "host/plugin_library.h"
#include "openfx/image_effect.h"

namespace vekt::bench {

namespace {

// What the benchmark adds to an effect: the settings that make it do real work, its kind and its
// plain C++ reference. The effects themselves, their contexts and clips come from the build and
// from each plug-in's own description; an effect without an entry here runs at its defaults.
struct Measurement {
    std::vector<Setting> settings;
    EffectKind kind = EffectKind::PointWise;
    CpuReference reference = CpuReference::None;
    float referenceAmount = 0.0f;
};

using K = EffectKind;

// In the order the results are reported.
const std::vector<std::pair<std::string, Measurement>>& measurements()
{
    static const std::vector<std::pair<std::string, Measurement>> table = {
        {"Invert", {{{"BlendAmount", {0.75}}}, K::PointWise, CpuReference::Invert, 0.75f}},
        {"ASC-CDL",
         {{{"slope_R", {1.2}},
           {"slope_B", {0.8}},
           {"offset_R", {0.02}},
           {"offset_B", {-0.05}},
           {"power_R", {1.1}},
           {"power_B", {0.9}},
           {"saturation", {0.7}}}}},
        {"BrightnessAndContrast",
         {{{"brightness", {0.1}}, {"contrast", {0.3}}, {"center", {0.4}}}}},
        {"HslAdjust", {{{"AddToHue", {0.1}}, {"Saturation", {1.2}}, {"Luminance", {0.9}}}}},
        {"ColorBalance",
         {{{"redOffset", {0.1}}, {"greenOffset", {-0.05}}, {"blueOffset", {0.05}}}}},
        {"Threshold", {{{"Threshold", {0.4}}}}},
        {"Sepia", {{{"dBlendStrength", {0.8}}, {"dFalloff", {0.5}}}}},
        {"BlackAndWhite",
         {{{"BlendAmount", {0.75}}}, K::PointWise, CpuReference::BlackAndWhite, 0.75f}},
        {"Mirror", {{{"Angle", {30.0}}}}},
        {"Pixelate", {{}, K::Regional, CpuReference::Pixelate, 0.75f}},
        {"QuickBlur", {{{"BlendAmount", {1.0}}}, K::Blur, CpuReference::QuickBlur, 1.0f}},
        {"Sharpen", {{{"Amount", {0.5}}}, K::Blur, CpuReference::Sharpen, 0.5f}},
        {"MaskGenerator", {{{"lowIn", {0.1}}, {"highIn", {0.9}}, {"lowOut", {0.05}}}}},
        {"LinearWipe",
         {{{kOfxImageEffectTransitionParamName, {0.5}}, {"Angle", {30.0}}, {"Feather", {0.1}}},
          K::Regional}},
        {"ClockWipe",
         {{{kOfxImageEffectTransitionParamName, {0.5}}, {"fangle", {30.0}}}, K::Regional}},
        {"SolidColor", {{{"Color", {0.2, 0.4, 0.6, 0.8}}}}},
        {"TestPattern", {{{"Type", {5}}}}},
    };
    return table;
}

// The GPU effects of the build, by name, as the build lists them.
std::vector<std::string> builtEffects()
{
    std::vector<std::string> names;
    std::istringstream list(VEKT_BENCH_GPU_EFFECTS);
    for (std::string name; std::getline(list, name, ',');) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// The effect's own context (filter, transition or generator) and the input clips it describes
// there; both stay empty when the plug-in is not built or does not describe itself.
void describeFromThePlugin(EffectCase& effect)
{
    if (!isBuilt(effect.deliverable)) return;
    try {
        host::Host host({.openCLDevice = false});
        host::Plugin plugin(host, host::PluginLibrary::open(bundleOf(effect.deliverable)), 0);
        if (plugin.load() != kOfxStatOK || plugin.describe() != kOfxStatOK) return;
        for (const std::string& context : plugin.supportedContexts()) {
            if (context == kOfxImageEffectContextGeneral) continue;
            if (plugin.describeInContext(context) != kOfxStatOK) return;
            effect.context = context;
            for (const auto& clip : plugin.contextDescriptor(context)->clips()) {
                if (!clip->isOutput()) effect.inputs.push_back(clip->name());
            }
            return;
        }
    } catch (const std::exception&) {
        effect.context.clear();
        effect.inputs.clear();
    }
}

std::size_t reportOrder(const std::string& name)
{
    const auto& table = measurements();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
    return static_cast<std::size_t>(found - table.begin());
}

}  // namespace

const std::vector<EffectCase>& effectCases()
{
    static const std::vector<EffectCase> cases = [] {
        std::vector<std::string> names = builtEffects();
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) {
                             return reportOrder(a) < reportOrder(b);
                         });
        std::vector<EffectCase> made;
        for (const std::string& name : names) {
            const auto& table = measurements();
            const std::size_t at = reportOrder(name);
            const Measurement measurement = at < table.size() ? table[at].second : Measurement{};
            EffectCase effect{.name = name,
                              .deliverable = "vekt." + name,
                              .settings = measurement.settings,
                              .kind = measurement.kind,
                              .reference = measurement.reference,
                              .referenceAmount = measurement.referenceAmount};
            describeFromThePlugin(effect);
            made.push_back(std::move(effect));
        }
        return made;
    }();
    return cases;
}

}  // namespace vekt::bench
