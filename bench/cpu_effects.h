// Plain multithreaded C++ versions of four effects, what a user would write instead of an OpenCL
// kernel: the same maths as the kernel on the same pixels, at the same depth, rows split across
// every core. The blurs are separable: a pass along rows into a float buffer, then one down
// the columns that also mixes with the source.
#pragma once

#include <vector>

#include "host/image.h"

namespace vekt::bench {

enum class CpuReference { None, Invert, BlackAndWhite, QuickBlur, Sharpen, Pixelate };

// Normalised Gaussian weights exp(-t^2 / (2 sigma^2)) for t = 0 to the radius.
std::vector<float> gaussianWeights(double sigma, int radius);

class CpuEffect {
public:
    // `amount` is the blend amount, Sharpen's amount, or Pixelate's pixelization (both ways).
    CpuEffect(CpuReference kind, float amount, const host::Image& source);

    void run();
    const host::Image& output() const { return output_; }

private:
    CpuReference kind_;
    float amount_;
    const host::Image& source_;
    host::Image output_;
    std::vector<float> weights_;
    std::vector<float> rowPass_;
};

}  // namespace vekt::bench
