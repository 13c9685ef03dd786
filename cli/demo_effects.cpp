/*
 * Supplies a fixed table that pairs effect identifiers with settings for the demo to render. The
 * last two fields of a row have defaults, so a row gives them only when it departs from these: the
 * blur and the sharpener spell out false just to reach the enlarged region that follows it.
 */
#include "cli/demo_effects.h"

namespace vekt::cli {

namespace {

// Where the colour bars meet the blocks below them, and two blocks meet: edges that blurring
// softens and sharpening rings, a few pixels wide.
constexpr DemoDetail kBarEdges{0.147, 0.72, 0.0625, 0.0625};

}  // namespace

const std::vector<DemoEffect>& demoEffects()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // An empty settings list leaves the effect at its own defaults, and a value may itself hold
    // commas, as "Center=0.5,0.5" does.
    static const std::vector<DemoEffect> effects = {
        {"com.vektmedia:ASC-CDL",
         {"slope_R=1.15", "slope_B=0.9", "offset_G=0.02", "power_B=1.2", "saturation=1.3"}},
        {"com.vekt.corvane:BrightnessAndContrast", {"brightness=0.1", "contrast=0.35"}},
        {"com.vekt.corvane:HslAdjust", {"AddToHue=0.5", "Saturation=1.4"}},
        {"com.vekt.corvane:ColorBalance", {"choice=Midtones", "redOffset=0.2", "blueOffset=-0.15"}},
        {"com.vekt.corvane:Invert", {}},
        {"com.vekt.corvane:Threshold", {"Threshold=0.45"}},
        {"com.vekt.corvane:Sepia", {"dBlendStrength=0.8"}},
        {"com.vekt.corvane:BlackAndWhite", {}},
        {"com.vekt.corvane:Mirror", {"Angle=30", "Center=0.5,0.5"}},
        {"com.vekt.corvane:Pixelate", {"HorizontalPixelization=0.93", "VerticalPixelization=0.93"}},
        {"com.vekt.corvane:QuickBlur", {}, false, kBarEdges},
        {"com.vekt.corvane:Sharpen", {"Amount=1"}, false, kBarEdges},
        {"com.vekt.corvane:MaskGenerator", {"colorMask=Luminance", "lowIn=0.25", "highIn=0.75"}},
        {"com.vekt.corvane:LinearWipe", {"Transition=0.5", "Angle=30", "Feather=0.15"}},
        {"com.vekt.corvane:ClockWipe", {"Transition=0.4", "fangle=25"}},
        {"com.vekt.corvane:SolidColor", {"Color=0.95,0.55,0.2,1"}},
        {"com.vekt.corvane:TestPattern", {"Type=Color Bars (PAL)"}},
        {"com.vekt.am.qrx.timeslice", {"framespacing=1"}, true},
    };
    return effects;
}

}  // namespace vekt::cli
