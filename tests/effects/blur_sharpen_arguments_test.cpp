// Quick Blur and Sharpen differ on the host side only in their kernel: given the same window
// and the same value of their one parameter, they bind the same arguments and enqueue alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Records the OpenCL calls two effects make during a render and checks that they give their
// kernels the same input. bindingOf renders one effect and reduces the plugin's recorded calls to
// a Binding of arguments and global sizes. The test builds one Binding for each effect and
// compares them with the defaulted equality, so order counts as well as content.
struct Bound {
    unsigned index;
    std::size_t size;
    std::optional<std::vector<std::byte>> value;  // left out for images, whose handles differ
    bool operator==(const Bound&) const = default;
};

struct Binding {
    std::vector<Bound> arguments;
    std::vector<std::vector<std::size_t>> enqueuedSizes;
    bool operator==(const Binding&) const = default;
};

Binding bindingOf(const std::string& deliverable, const std::string& param, double value,
                  Bounds window)
{
    EffectUnderTest tested = createEffect(deliverable, kOfxImageEffectContextFilter);
    setParam(tested, param, {value});
    const Recording recording;
    renderAt(tested, PixelDepth::Float, window, randomImage(window, 97));
    Binding binding;
    for (const Call& call : callsOf(ClFunction::SetKernelArg, Caller::Plugin)) {
        const auto& argument = call.argsAs<SetKernelArgArgs>();
        // Indices 0 and 1 are taken to be the images. If a kernel's image arguments move, this
        // limit must move too, or handles would be compared by value.
        const bool image = argument.index < 2;
        binding.arguments.push_back(
            {argument.index, argument.size, image ? std::nullopt : argument.value});
    }
    for (const EnqueueArgs& enqueue : enqueues(Caller::Plugin)) {
        binding.enqueuedSizes.push_back(enqueue.global);
    }
    return binding;
}

struct SharedCase {
    std::string name;
    Bounds window;
    double value;
};

class BlurAndSharpen : public ::testing::TestWithParam<SharedCase> {};

// The two effects name their parameter differently, so each call passes its own name with the
// shared value.
TEST_P(BlurAndSharpen, BindTheSameArgumentsForTheSameWindowAndValue)
{
    const auto& [name, window, value] = GetParam();
    const Binding blur = bindingOf("vekt.QuickBlur", "BlendAmount", value, window);
    const Binding sharpen = bindingOf("vekt.Sharpen", "Amount", value, window);
    // Two empty bindings would also be equal, so the count is checked first and a wrong one ends
    // the test.
    ASSERT_EQ(blur.arguments.size(), 5u);
    EXPECT_EQ(blur, sharpen);
}

std::string sharedCaseName(const ::testing::TestParamInfo<SharedCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(WindowsAndValues, BlurAndSharpen,
                         ::testing::Values(SharedCase{"Half", {0, 0, 64, 32}, 0.5},
                                           SharedCase{"TenthOffTheOrigin", {10, 20, 110, 70}, 0.1},
                                           SharedCase{"NoneOnOnePixel", {5, 9, 6, 10}, 0.0},
                                           SharedCase{"BeyondTheRange", {0, 0, 24, 16}, 1.75}),
                         sharedCaseName);

}  // namespace
}  // namespace vekt::testing
