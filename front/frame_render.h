// One frame of an effect instance, with every way a render can fail turned into one message.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/image.h"
#include "host/instance.h"

namespace vekt::front {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why an input could not give the effect a frame it asked for, if one could not.
using InputProblem = std::function<std::optional<std::string>()>;

// The output over `window` at `frame`, read back into the memory of `spareOutput` when it has
// the output's shape. Throws RenderError when the effect's OpenCL program does not build (with
// the build log), when an input lacks a frame the effect asked for, or when the effect fails.
host::Image renderFrame(host::Instance& instance, int frame, const host::Bounds& window,
                        const InputProblem& inputProblem, host::Image spareOutput = {});

}  // namespace vekt::front
