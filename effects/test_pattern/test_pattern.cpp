// Test Pattern: a generator that draws one of nine video test patterns, chosen by "Type".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kPatterns[] = {
    "Color Bars (NTSC)", "Color Bars (PAL)",  "Gradient",      "Pluge and Porches", "Ramp",
    "SMPTE Bars (NTSC)", "SMPTE Bars (PAL)", "White Porches", "Yellow Porches",
};
constexpr int kSmpteBarsNtsc = 5;

constexpr ParamDefinition kParams[] = {
    withHint(choiceParam("Type", "Type", kPatterns, kSmpteBarsNtsc), "the pattern drawn"),
};
constexpr const char* kKernels[] = {"TestPattern"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:TestPattern",
    .label = "Test Pattern",
    .grouping = "Vekt",
    .secondContext = kOfxImageEffectContextGenerator,
    .hidden = false,
    .clips = kGeneratorClips,
    .params = kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
};

}  // namespace vekt
