/*
 * Supplies the list of effects that the demo walks through, built on the first call to demoEffects
 * and shared afterwards. Hand-chosen entries come first, and withTheRestOfTheBuild adds the
 * bundles of the build that have none.
 */
#include "cli/demo_effects.h"

#include <algorithm>

#include "front/text.h"

namespace vekt::cli {

namespace {

// Where the colour bars meet the blocks below them, and two blocks meet: edges that blurring
// softens and sharpening rings, a few pixels wide.
constexpr DemoDetail kBarEdges{0.147, 0.72, 0.0625, 0.0625};

std::vector<DemoEffect> withTheRestOfTheBuild(std::vector<DemoEffect> effects)
{
    for (const std::string& bundle : front::split(VEKT_BUILT_BUNDLES, ',')) {
        // Compares exact bundle names, so a bundle with an entry of its own isn't shown twice. A
        // misspelled entry would stay in the list, and its bundle would be added again at its
        // defaults.
        const bool shown =
            std::any_of(effects.begin(), effects.end(),
                        [&](const DemoEffect& effect) { return effect.bundle == bundle; });
        if (!shown) effects.push_back({bundle, {}});
    }
    return effects;
}

}  // namespace

const std::vector<DemoEffect>& demoEffects()
{
    // Entries are filled by position: bundle, settings, readsOtherFrames, detail. An entry with a
    // detail must therefore spell out the false before it. Settings name parameters as the plug-in
    // does, capitals included.
    static const std::vector<DemoEffect> effects = withTheRestOfTheBuild({
        {"vekt.ASC-CDL",
         {"slope_R=1.15", "slope_B=0.9", "offset_G=0.02", "power_B=1.2", "saturation=1.3"}},
        {"vekt.BrightnessAndContrast", {"brightness=0.1", "contrast=0.35"}},
        {"vekt.HslAdjust", {"AddToHue=0.5", "Saturation=1.4"}},
        {"vekt.ColorBalance", {"choice=Midtones", "redOffset=0.2", "blueOffset=-0.15"}},
        {"vekt.Invert", {}},
        {"vekt.Threshold", {"Threshold=0.45"}},
        {"vekt.Sepia", {"dBlendStrength=0.8"}},
        {"vekt.BlackAndWhite", {}},
        {"vekt.Mirror", {"Angle=30", "Center=0.5,0.5"}},
        {"vekt.Pixelate", {"HorizontalPixelization=0.93", "VerticalPixelization=0.93"}},
        {"vekt.QuickBlur", {}, false, kBarEdges},
        {"vekt.Sharpen", {"Amount=1"}, false, kBarEdges},
        {"vekt.MaskGenerator", {"colorMask=Luminance", "lowIn=0.25", "highIn=0.75"}},
        {"vekt.LinearWipe", {"Transition=0.5", "Angle=30", "Feather=0.15"}},
        {"vekt.ClockWipe", {"Transition=0.4", "fangle=25"}},
        {"vekt.SolidColor", {"Color=0.95,0.55,0.2,1"}},
        {"vekt.TestPattern", {"Type=Color Bars (PAL)"}},
        {"vekt.am.qrx.timeslice", {"framespacing=1"}, true},
    });
    return effects;
}

}  // namespace vekt::cli
