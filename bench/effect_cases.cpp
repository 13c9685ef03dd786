#include "bench/effect_cases.h"

#include "openfx/image_effect.h"

namespace vekt::bench {

namespace {

const std::vector<std::string> kSource = {kOfxImageEffectSimpleSourceClipName};
const std::vector<std::string> kTwoSources = {kOfxImageEffectTransitionSourceFromClipName,
                                              kOfxImageEffectTransitionSourceToClipName};
const std::vector<std::string> kNoInput = {};

constexpr const char* kFilter = kOfxImageEffectContextFilter;
constexpr const char* kTransition = kOfxImageEffectContextTransition;
constexpr const char* kGenerator = kOfxImageEffectContextGenerator;

}  // namespace

const std::vector<EffectCase>& effectCases()
{
    using K = EffectKind;
    static const std::vector<EffectCase> cases = {
        {"Invert", "vekt.Invert", kFilter, kSource, {{"BlendAmount", {0.75}}}, K::PointWise,
         CpuReference::Invert, 0.75f},
        {"ASC-CDL", "vekt.ASC-CDL", kFilter, kSource,
         {{"slope_R", {1.2}}, {"slope_B", {0.8}}, {"offset_R", {0.02}}, {"offset_B", {-0.05}},
          {"power_R", {1.1}}, {"power_B", {0.9}}, {"saturation", {0.7}}},
         K::PointWise},
        {"BrightnessAndContrast", "vekt.BrightnessAndContrast", kFilter, kSource,
         {{"brightness", {0.1}}, {"contrast", {0.3}}, {"center", {0.4}}}, K::PointWise},
        {"HslAdjust", "vekt.HslAdjust", kFilter, kSource,
         {{"AddToHue", {0.1}}, {"Saturation", {1.2}}, {"Luminance", {0.9}}}, K::PointWise},
        {"ColorBalance", "vekt.ColorBalance", kFilter, kSource,
         {{"redOffset", {0.1}}, {"greenOffset", {-0.05}}, {"blueOffset", {0.05}}}, K::PointWise},
        {"Threshold", "vekt.Threshold", kFilter, kSource, {{"Threshold", {0.4}}}, K::PointWise},
        {"Sepia", "vekt.Sepia", kFilter, kSource, {{"dBlendStrength", {0.8}}, {"dFalloff", {0.5}}},
         K::PointWise},
        {"BlackAndWhite", "vekt.BlackAndWhite", kFilter, kSource, {{"BlendAmount", {0.75}}},
         K::PointWise, CpuReference::BlackAndWhite, 0.75f},
        {"Mirror", "vekt.Mirror", kFilter, kSource, {{"Angle", {30.0}}}, K::PointWise},
        {"Pixelate", "vekt.Pixelate", kFilter, kSource, {}, K::Regional},
        {"QuickBlur", "vekt.QuickBlur", kFilter, kSource, {{"BlendAmount", {1.0}}}, K::Blur,
         CpuReference::QuickBlur, 1.0f},
        {"Sharpen", "vekt.Sharpen", kFilter, kSource, {{"Amount", {0.5}}}, K::Blur,
         CpuReference::Sharpen, 0.5f},
        {"MaskGenerator", "vekt.MaskGenerator", kFilter, kSource,
         {{"lowIn", {0.1}}, {"highIn", {0.9}}, {"lowOut", {0.05}}}, K::PointWise},
        {"LinearWipe", "vekt.LinearWipe", kTransition, kTwoSources,
         {{kOfxImageEffectTransitionParamName, {0.5}}, {"Angle", {30.0}}, {"Feather", {0.1}}},
         K::Regional},
        {"ClockWipe", "vekt.ClockWipe", kTransition, kTwoSources,
         {{kOfxImageEffectTransitionParamName, {0.5}}, {"fangle", {30.0}}}, K::Regional},
        {"SolidColor", "vekt.SolidColor", kGenerator, kNoInput, {{"Color", {0.2, 0.4, 0.6, 0.8}}},
         K::PointWise},
        {"TestPattern", "vekt.TestPattern", kGenerator, kNoInput, {{"Type", {5}}}, K::PointWise},
    };
    return cases;
}

}  // namespace vekt::bench
