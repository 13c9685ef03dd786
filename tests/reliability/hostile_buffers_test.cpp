// A host that hands OpenCL buffers is as hostile as any other: row bytes too short, buffers
// smaller than their bounds say, depths and components the kernels have no form for, images
// mixed with buffers, an output that misses the window's corner. Each render fails with the
// cause in the instance's message and enqueues nothing; the next good render draws the right
// pixels. Rows stored top down (negative row bytes) are the standard's, and render.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "host/gpu_image.h"
#include "host/property_set.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

// Sixteen pixels by eight rows. At the 16 bytes of a float RGBA pixel a row takes 256 bytes and
// the whole image 2048. The causes below quote these numbers, so a new window size means new texts
// and new altered bounds.
constexpr host::Bounds kWindow{0, 0, 16, 8};
// Float RGBA rows of the window, as our host hands them.
constexpr int kRowBytes = 16 * 16;

// One altered render. The name becomes part of the test's name, and the cause decides which of the
// test's two branches runs.
struct HostileBuffer {
    std::string name;
    // Rewrites a clip's image properties; the effect under test is Invert (Source, Output).
    // What it makes for the render it keeps in `made`.
    std::function<void(EffectUnderTest&, std::vector<host::ClMemory>& made,
                       const std::string& clip, host::PropertySet& image)>
        alter;
    // Words the failure's message holds; empty when the render must succeed.
    std::string cause;
};

// The host's hook runs for the image of each clip, so a case names the one it means and the others
// pass unchanged.
void onClip(const std::string& wanted, host::PropertySet& image, const std::string& clip,
            const std::function<void(host::PropertySet&)>& change)
{
    if (clip == wanted) change(image);
}

// Most cases change a single property and leave the buffer itself as the host made it, so that
// what the property claims and what the memory holds disagree in one way only.
std::vector<HostileBuffer> hostileBuffers()
{
    using P = host::PropertySet;
    return {
        {"RowBytesShorterThanARow",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             // Four bytes are not even one pixel of 16, where the row needs 256.
             onClip("Source", image, clip, [](P& p) { p.assign(kOfxImagePropRowBytes, {4}); });
         },
         "row bytes (4) do not hold its rows of 16 pixels"},
        {"RowBytesSplittingAChannel",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             // 258 bytes are enough for a row of 256, but no multiple of a float's four: the
             // second row would begin in the middle of a channel.
             onClip("Source", image, clip,
                    [](P& p) { p.assign(kOfxImagePropRowBytes, {kRowBytes + 2}); });
         },
         "row bytes (258) do not hold its rows"},
        {"BoundsBeyondTheBuffer",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             // One row more than was allocated: 9 rows of 256 bytes need 2304, and the buffer has
             // 2048.
             onClip("Output", image, clip,
                    [](P& p) { p.assign(kOfxImagePropBounds, {0, 0, 16, 9}); });
         },
         "an OpenCL buffer of 2048 bytes, where its bounds and row bytes need 2304"},
        {"UnknownDepth",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             onClip("Source", image, clip, [](P& p) {
                 p.assign(kOfxImageEffectPropPixelDepth, {std::string("OfxBitDepthDouble")});
             });
         },
         "an OpenCL buffer of unknown pixel depth \"OfxBitDepthDouble\""},
        {"AlphaOnly",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             onClip("Source", image, clip, [](P& p) {
                 p.assign(kOfxImageEffectPropComponents, {std::string(kOfxImageComponentAlpha)});
             });
         },
         "components \"OfxImageComponentAlpha\", where RGBA is needed"},
        {"TwoDepths",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             // Half pixels take 8 bytes, so a row needs 128 and the 256 given still hold it. Only
             // the mix with the Output clip's float is left to refuse.
             onClip("Source", image, clip, [](P& p) {
                 p.assign(kOfxImageEffectPropPixelDepth, {std::string(kOfxBitDepthHalf)});
             });
         },
         "the host handed half buffers and float buffers in one render"},
        {"OutputPastTheWindowsCorner",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             // Moved one pixel to the right, the bounds are still 16 by 8 and fit the buffer, but
             // column 0 of the window now lies outside them.
             onClip("Output", image, clip,
                    [](P& p) { p.assign(kOfxImagePropBounds, {1, 0, 17, 8}); });
         },
         "does not hold the render window's lower-left corner"},
        {"AnImageBesideABuffer",
         [](EffectUnderTest& effect, std::vector<host::ClMemory>& made, const std::string& clip,
            P& image) {
             if (clip != "Output") return;
             // The property below holds a bare handle, so the vector keeps the image alive until
             // the render is over.
             made.push_back(
                 host::createGpuImage(*effect.host->compute(), host::PixelDepth::Float, 16, 8));
             image.assign(kOfxImageEffectPropOpenCLImage, {static_cast<void*>(made.back().get())});
         },
         "the host handed OpenCL images and OpenCL buffers in one render"},
        {"NeitherImageNorBuffer",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string& clip, P& image) {
             onClip("Source", image, clip,
                    [](P& p) { p.assign(kOfxImagePropData, {static_cast<void*>(nullptr)}); });
         },
         "the Source clip's image has no OpenCL image or buffer"},
        {"RowsStoredTopDown",
         [](EffectUnderTest&, std::vector<host::ClMemory>&, const std::string&, P& image) {
             // No clip is singled out: Source and Output are both turned over, so the picture can
             // be compared with the good one as it stands.
             image.assign(kOfxImagePropRowBytes, {-kRowBytes});
         },
         ""},
    };
}

class HostileBuffers : public ::testing::TestWithParam<HostileBuffer> {};

// Renders three times on one instance: unaltered for reference, altered, then unaltered again to
// show that nothing of the altered render stays behind.
TEST_P(HostileBuffers, FailWithTheirCauseOrRenderAsTheStandardSays)
{
    const HostileBuffer& tested = GetParam();
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter,
                                          {.openCLForm = host::OpenCLForm::Buffers});
    // The source has exactly the window's bounds, which the row and buffer sizes in the causes
    // count on.
    effect.instance->connect("Source", std::make_shared<host::StillSource>(randomImage(kWindow, 7)));
    host::RenderRequest request;
    request.window = kWindow;
    const host::RenderOutcome good = effect.instance->render(request);
    ASSERT_EQ(good.status, kOfxStatOK);

    // Declared after the effect, so destroyed before it: the images go while the host's OpenCL
    // context still exists. It also outlives the altered render that uses them.
    std::vector<host::ClMemory> made;
    effect.hooks->faults.imageAltered = [&](const std::string& clip, host::PropertySet& image) {
        tested.alter(effect, made, clip, image);
    };
    {
        // Begun only after the good render, whose own kernel calls must not count below.
        const Recording recording;
        const host::RenderOutcome altered = effect.instance->render(request);
        if (tested.cause.empty()) {
            ASSERT_EQ(altered.status, kOfxStatOK);
            EXPECT_TRUE(imagesEqual(altered.output, good.output));
        } else {
            EXPECT_EQ(altered.status, kOfxStatFailed);
            // Must stop the test when there is no message, since the next lines read it.
            ASSERT_TRUE(altered.persistentMessage.has_value());
            EXPECT_NE(altered.persistentMessage->text.find(tested.cause), std::string::npos)
                << altered.persistentMessage->text;
            // Counts the plug-in's calls alone; whatever the host enqueues for itself does not
            // matter here.
            EXPECT_TRUE(callsOf(ClFunction::EnqueueNDRangeKernel, Caller::Plugin).empty());
        }
    }
    // Holds over both renders so far, so an image kept by the refused one shows up as a
    // difference.
    EXPECT_EQ(effect.hooks->counters.imagesFetched, effect.hooks->counters.imagesReleased);
    // Without this the next render would be altered as well.
    effect.hooks->faults.imageAltered = nullptr;
    const host::RenderOutcome recovered = effect.instance->render(request);
    ASSERT_EQ(recovered.status, kOfxStatOK);
    EXPECT_TRUE(imagesEqual(recovered.output, good.output));
    // A render that succeeds must also clear the message that the failed one left.
    EXPECT_FALSE(recovered.persistentMessage.has_value());
}

// GoogleTest allows only letters, digits and underscores in such a name, and no duplicates, so a
// new case needs a name that fits, such as "TwoDepths".
std::string caseName(const ::testing::TestParamInfo<HostileBuffer>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostileBuffers, ::testing::ValuesIn(hostileBuffers()), caseName);

}  // namespace
}  // namespace vekt::testing
