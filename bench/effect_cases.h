// The GPU effects the benchmark measures: every one the build lists, loaded in the context and
// fed the clips its plug-in describes, with the settings that make it do real work and the
// target it is held to.
#pragma once

#include <string>
#include <vector>

#include "bench/cpu_effects.h"

namespace vekt::bench {

enum class EffectKind {
    PointWise,  // one source pixel per output pixel: held to the image-path ceiling
    Regional,   // Pixelate and the wipes: several passes or sources, held to twice the ceiling
    Blur,       // Quick Blur and Sharpen: held to the plain C++ separable blur
};

struct Setting {
    std::string param;
    std::vector<double> value;
};

struct EffectCase {
    std::string name;
    std::string deliverable;
    std::string context;
    // The input clips, each fed its own noise frame.
    std::vector<std::string> inputs;
    std::vector<Setting> settings;
    EffectKind kind;
    CpuReference reference = CpuReference::None;
    // The setting the plain C++ version takes as its amount.
    float referenceAmount = 0.0f;
};

const std::vector<EffectCase>& effectCases();

}  // namespace vekt::bench
