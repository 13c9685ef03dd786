// The three ways a host hands images give the same pixels, bit for bit: OpenCL images, OpenCL
// buffers, and images in memory on a host that never enables OpenCL (rendered on buffers on
// the plug-in's own device, rows stored either way up): every GPU effect, every context it
// has, all four depths, windows off the origin and reaching past the source.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

std::string primaryContext(const EffectDescription& effect)
{
    for (const std::string& clip : effect.clips) {
        if (clip == kOfxImageEffectTransitionSourceFromClipName) {
            return kOfxImageEffectContextTransition;
        }
        if (clip == kOfxImageEffectSimpleSourceClipName) return kOfxImageEffectContextFilter;
    }
    return kOfxImageEffectContextGenerator;
}

std::vector<std::string> contextsOf(const EffectDescription& effect)
{
    std::vector<std::string> contexts{primaryContext(effect)};
    if (effect.secondContext != contexts.front()) contexts.push_back(effect.secondContext);
    return contexts;
}

// Each input clip its own source, over bounds larger than and offset from the windows.
void prepare(EffectUnderTest& tested, const EffectDescription& effect)
{
    unsigned seed = 3;
    for (const std::string& clip : effect.clips) {
        if (clip == kOfxImageEffectOutputClipName) continue;
        const Image source = randomImage({-6, -4, 52, 40}, seed++, -0.25f, 1.25f);
        tested.instance->connect(clip, std::make_shared<host::StillSource>(source));
    }
    // Settings away from the defaults, where the description has them.
    if (!effect.argumentCases.empty()) {
        for (const auto& [name, value] : effect.argumentCases.front().settings) {
            tested.instance->param(name).setValue(value, 0.0);
        }
    }
}

struct WindowCase {
    const char* name;
    Bounds window;
};

constexpr WindowCase kWindows[] = {
    {"inside the source", {3, 5, 3 + 29, 5 + 17}},
    {"reaching past the source", {37, 30, 37 + 23, 30 + 15}},
    {"at a negative corner", {-6, -4, -6 + 11, -4 + 9}},
};

// Every depth and window, in that order, rendered by a host of these options. One host at a
// time: a plug-in library talks to the host that loaded it last.
std::vector<host::RenderOutcome> renderAll(const EffectDescription& effect,
                                           const std::string& context, host::HostOptions options)
{
    EffectUnderTest tested = createEffect(effect.deliverable, context, std::move(options));
    prepare(tested, effect);
    std::vector<host::RenderOutcome> outcomes;
    for (const PixelDepth depth : kAllDepths) {
        tested.instance->setDepth(depth);
        for (const WindowCase& window : kWindows) {
            host::RenderRequest request;
            request.window = window.window;
            outcomes.push_back(tested.instance->render(request));
        }
    }
    return outcomes;
}

std::string persistentText(const host::RenderOutcome& outcome)
{
    return outcome.persistentMessage ? outcome.persistentMessage->text : "";
}

void expectSamePixels(const std::vector<host::RenderOutcome>& expected,
                      const std::vector<host::RenderOutcome>& actual)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const std::size_t windows = std::size(kWindows);
        SCOPED_TRACE(depthLabel(kAllDepths[i / windows]) + ", window " +
                     kWindows[i % windows].name);
        ASSERT_EQ(expected[i].status, kOfxStatOK) << persistentText(expected[i]);
        ASSERT_EQ(actual[i].status, kOfxStatOK) << persistentText(actual[i]);
        EXPECT_EQ(actual[i].output.depth(), kAllDepths[i / windows]);
        EXPECT_TRUE(imagesEqual(actual[i].output, expected[i].output));
    }
}

class MemoryImages : public ::testing::TestWithParam<EffectDescription> {};

TEST_P(MemoryImages, RenderBitForBitOnBuffersAndInMemoryAsWithOpenCLImages)
{
    const EffectDescription& effect = GetParam();
    for (const std::string& context : contextsOf(effect)) {
        const std::vector<host::RenderOutcome> expected =
            renderAll(effect, context, {.openCLForm = host::OpenCLForm::Images});
        {
            SCOPED_TRACE(context + ", OpenCL buffers");
            expectSamePixels(expected, renderAll(effect, context,
                                                 {.openCLForm = host::OpenCLForm::Buffers}));
        }
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(context + (topDown ? ", rows top down" : ", rows bottom up"));
            expectSamePixels(expected, renderAll(effect, context,
                                                 {.openCLDevice = false,
                                                  .topDownCpuImages = topDown,
                                                  .offersOpenCL = false}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, MemoryImages, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

// Invert at its default is the inverted source exactly: k becomes white - k at 8 and 16 bits.
TEST(MemoryImagesInvert, AtItsDefaultGivesExactlyTheInvertedSource)
{
    struct DepthCase {
        PixelDepth depth;
        float white;
    };
    for (const DepthCase& tested :
         {DepthCase{PixelDepth::Byte, 255.0f}, DepthCase{PixelDepth::Short, 65535.0f}}) {
        SCOPED_TRACE(depthLabel(tested.depth));
        EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter,
                                              {.openCLDevice = false, .offersOpenCL = false});
        Image source(PixelDepth::Float, {0, 0, 256, 3});
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < 3; ++y) {
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                const float step = tested.white == 255.0f ? fx : fx * 257.0f + fy * 91.0f;
                setPixel(source, x, y,
                         {step / tested.white, 1.0f - step / tested.white,
                          static_cast<float>(x % 7) / 6.0f, (fy + 1.0f) / 4.0f});
            }
        }
        const Image stored = storedAt(source, tested.depth);
        const Image output = renderAt(effect, tested.depth, {0, 0, 256, 3}, source);
        const Image expected = mapPixels(stored, [](const Pixel& p, int, int) {
            return Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]};
        });
        EXPECT_TRUE(imagesEqual(output, host::convert(expected, tested.depth)));
    }
}

}  // namespace
}  // namespace vekt::testing
