// The grid render, pixel for pixel against the reference worked out from the grid's rules, with
// every image the render fetches given back once on every way out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>

#include "tests/support/images.h"
#include "tests/timeslice/grid_reference.h"
#include "tests/timeslice/time_slice_effect.h"

namespace vekt::testing {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// The first four stored bytes of one pixel, so the image must hold at least four bytes per pixel,
// as 8-bit RGBA does.
Bytes bytesAt(const Image& image, int x, int y)
{
    Bytes bytes;
    std::memcpy(bytes.data(), image.pixel(x, y), bytes.size());
    return bytes;
}

// What the host's output buffer held before the effect drew: noise no encoded frame shows.
Image noise(Bounds bounds)
{
    Image image(PixelDepth::Byte, bounds);
    // The seed is fixed, so equal bounds give equal noise and a failure repeats.
    std::uint32_t state = 41;
    for (std::size_t i = 0; i < image.sizeInBytes(); ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32. Only the top byte is
        // used below, as the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        image.data()[i] = static_cast<std::byte>(state >> 24);
    }
    return image;
}

struct GridRender {
    EffectUnderTest effect;
    // The frames behind each connected clip.
    std::map<std::string, std::shared_ptr<EncodedFrames>> sources;
};

// Creates the effect in the grid's context, sets its four parameters and connects sources by
// context: one for filter, two for transition, none for any other context, which leaves the render
// without a source image.
GridRender prepare(const GridCase& grid, host::HostOptions options = {})
{
    GridRender prepared{createTimeSlice(grid.context, std::move(options)), {}};
    host::Instance& instance = *prepared.effect.instance;
    instance.param("framespacing").setValue({static_cast<double>(grid.spacing)}, 0.0);
    instance.param("frameoffset").setValue({static_cast<double>(grid.offset)}, 0.0);
    instance.param("outputcolumns").setValue({static_cast<double>(grid.columns)}, 0.0);
    instance.param("outputrows").setValue({static_cast<double>(grid.rows)}, 0.0);
    std::vector<std::pair<std::string, ClipTag>> clips;
    if (grid.context == kOfxImageEffectContextFilter) clips = {{"Source", ClipTag::Source}};
    if (grid.context == kOfxImageEffectContextTransition) {
        clips = {{"SourceFrom", ClipTag::From}, {"SourceTo", ClipTag::To}};
    }
    for (const auto& [clip, tag] : clips) {
        // Frames -1000 to 1000 leave room for the times the tests reach, such as -32, so a
        // connected clip lacks a frame only where a test removes it.
        auto frames = std::make_shared<EncodedFrames>(grid.source, -1000, 1000, tag);
        instance.connect(clip, frames);
        prepared.sources[clip] = std::move(frames);
    }
    return prepared;
}

// Renders without OpenCL, with the whole output as the window. The output starts as `before`, so a
// pixel the effect leaves alone can be told from one it writes as zero.
host::RenderOutcome render(GridRender& prepared, const GridCase& grid, const Image& before)
{
    return prepared.effect.instance->render(
        {.time = grid.time, .window = grid.output, .openCL = false, .initialOutput = before});
}

struct Rendered {
    Image before;
    Image output;
    // Counts the output image too: a full grid gives 1 + columns x rows.
    int imagesFetched;
};

// Renders `grid` over noise and checks the whole output against the reference, with every image
// given back.
Rendered renderMatchingReference(const GridCase& grid, host::HostOptions options = {})
{
    GridRender prepared = prepare(grid, std::move(options));
    Image before = noise(grid.output);
    host::RenderOutcome outcome = render(prepared, grid, before);
    EXPECT_EQ(outcome.status, kOfxStatOK);
    // The comparison covers the whole output, so the single-pixel checks in the tests below also
    // hold the reference itself to values worked out by hand.
    EXPECT_TRUE(imagesEqual(outcome.output, expectedGrid(grid, before)));
    EXPECT_TRUE(everyImageReleasedOnce(*prepared.effect.hooks));
    return {std::move(before), std::move(outcome.output),
            prepared.effect.hooks->counters.imagesFetched};
}

TEST(TimeSliceRender, DefaultGridOnFullHdShowsLaterFramesScaledDown)
{
    const GridCase grid{.time = 100.0, .output = {0, 0, 1920, 1080}, .source = {0, 0, 1920, 1080}};
    const Rendered rendered = renderMatchingReference(grid);
    const Image& output = rendered.output;
    // Cell (1, 2) covers x 480 to 959 and y 540 to 809 and shows time 100 + 2 x 4 + 1.
    EXPECT_EQ(bytesAt(output, 500, 600), encodedPixel(ClipTag::Source, 109, 80, 240));
    EXPECT_EQ(bytesAt(output, 480, 540), encodedPixel(ClipTag::Source, 109, 0, 0));
    EXPECT_EQ(bytesAt(output, 959, 809), encodedPixel(ClipTag::Source, 109, 1916, 1076));
    EXPECT_EQ(bytesAt(output, 960, 540), encodedPixel(ClipTag::Source, 110, 0, 0));
    // One output image and one source image for each of the 4 x 4 cells.
    EXPECT_EQ(rendered.imagesFetched, 17);
}

TEST(TimeSliceRender, ASmallerSourceFillsOnlyThePartOfEachCellItReaches)
{
    // The scale follows the grid and not the source size: 960 / 4 = 240 and 540 / 4 = 135, half of
    // a 480 x 270 cell each way.
    const GridCase grid{.time = 100.0, .output = {0, 0, 1920, 1080}, .source = {0, 0, 960, 540}};
    const Image output = renderMatchingReference(grid).output;
    // Within cell (0, 0) the lower-left 240 x 135 pixels show the source, the rest is zero.
    EXPECT_EQ(bytesAt(output, 239, 134), encodedPixel(ClipTag::Source, 100, 956, 536));
    EXPECT_EQ(bytesAt(output, 240, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(bytesAt(output, 0, 135), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(bytesAt(output, 479, 269), (Bytes{0, 0, 0, 0}));
}

TEST(TimeSliceRender, TheRemaindersOfTheCellDivisionKeepWhatTheOutputHeld)
{
    // 1922 / 4 = 480 remainder 2 and 1081 / 4 = 270 remainder 1, so columns 1920 and 1921 and row
    // 1080 belong to no cell.
    const GridCase grid{.time = 100.0, .output = {0, 0, 1922, 1081}, .source = {0, 0, 1922, 1081}};
    const Rendered rendered = renderMatchingReference(grid);
    const Image& output = rendered.output;
    for (int y = 0; y < 1081; y += 60) {
        EXPECT_EQ(bytesAt(output, 1920, y), bytesAt(rendered.before, 1920, y));
        EXPECT_EQ(bytesAt(output, 1921, y), bytesAt(rendered.before, 1921, y));
    }
    for (int x = 0; x < 1922; x += 100)
        EXPECT_EQ(bytesAt(output, x, 1080), bytesAt(rendered.before, x, 1080));
    EXPECT_EQ(bytesAt(output, 1919, 1079), encodedPixel(ClipTag::Source, 115, 1916, 1076));
}

TEST(TimeSliceRender, TransitionColumnsAlternateFromAndToInPairs)
{
    // Each From and To pair shares one time, so four columns use two time indices: row 0 shows
    // indices 0 and 1, and row 1 still starts at 4, the column count, not at 2.
    const GridCase grid{.context = kOfxImageEffectContextTransition,
                        .time = 10.0,
                        .spacing = 2,
                        .offset = 3,
                        .output = {0, 0, 64, 32},
                        .source = {0, 0, 64, 32}};
    const Image output = renderMatchingReference(grid).output;
    // Cells are 16 x 8; row 1 starts at time index 4, so shows 10 + 4 x 2 + 3 and 10 + 5 x 2 + 3.
    EXPECT_EQ(bytesAt(output, 0, 8), encodedPixel(ClipTag::From, 21, 0, 0));
    EXPECT_EQ(bytesAt(output, 16, 8), encodedPixel(ClipTag::To, 21, 0, 0));
    EXPECT_EQ(bytesAt(output, 32, 8), encodedPixel(ClipTag::From, 23, 0, 0));
    EXPECT_EQ(bytesAt(output, 48, 8), encodedPixel(ClipTag::To, 23, 0, 0));
}

TEST(TimeSliceRender, SpacingZeroRepeatsOneFrameAndNegativeSpacingRunsBackwards)
{
    struct Spacing {
        int spacing, offset;
        // The frame in the sixteenth cell, index 15: time 20 + 15 x spacing + offset, so spacing
        // -3 and offset -7 give 20 - 45 - 7 = -32.
        int lastCellFrame;  // cell (3, 3)
    };
    for (const Spacing& s :
         {Spacing{0, 5, 25}, Spacing{0, 0, 20}, Spacing{-1, 0, 5}, Spacing{-3, -7, -32}}) {
        SCOPED_TRACE("spacing " + std::to_string(s.spacing) + ", offset " +
                     std::to_string(s.offset));
        const GridCase grid{.time = 20.0,
                            .spacing = s.spacing,
                            .offset = s.offset,
                            .output = {0, 0, 32, 24},
                            .source = {0, 0, 32, 24}};
        const Image output = renderMatchingReference(grid).output;
        EXPECT_EQ(bytesAt(output, 0, 0), encodedPixel(ClipTag::Source, 20 + s.offset, 0, 0));
        EXPECT_EQ(bytesAt(output, 24, 18), encodedPixel(ClipTag::Source, s.lastCellFrame, 0, 0));
    }
}

TEST(TimeSliceRender, MoreColumnsThanPixelsDrawNothingButFetchEveryCell)
{
    // 5 / 8 is 0 in whole pixels, so each cell is empty, while the 8 x 4 cells still fetch their
    // images.
    const GridCase grid{.columns = 8, .output = {0, 0, 5, 12}, .source = {0, 0, 5, 12}};
    const Rendered rendered = renderMatchingReference(grid);
    EXPECT_TRUE(imagesEqual(rendered.output, rendered.before));
    EXPECT_EQ(rendered.imagesFetched, 1 + 8 * 4);
}

// Column and row counts outside 1 to 8 are read as the nearest of them: below one a grid of
// nothing, beyond eight one whose every cell would still fetch its image, which at the largest
// counts would keep the render going for hours.
struct ClampedCounts {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int columns, rows;
    int readColumns, readRows;
    host::Bounds window;
};

class TimeSliceCounts : public ::testing::TestWithParam<ClampedCounts> {};

TEST_P(TimeSliceCounts, AreReadWithinOneToEight)
{
    const ClampedCounts& c = GetParam();
    GridCase grid{
        .time = 50.0, .columns = c.columns, .rows = c.rows, .output = c.window, .source = c.window};
    GridRender prepared = prepare(grid);
    const Image before = noise(grid.output);
    host::RenderOutcome outcome = render(prepared, grid, before);
    // The fetches show the counts the render used: 9 x 4 read as 8 x 4 gives 33. The assertion
    // ends the case on a mismatch, before the reference is drawn.
    ASSERT_EQ(prepared.effect.hooks->counters.imagesFetched, 1 + c.readColumns * c.readRows);
    EXPECT_EQ(outcome.status, kOfxStatOK);
    // Only the reference gets the clamped counts; the render above ran with the raw ones.
    grid.columns = c.readColumns;
    grid.rows = c.readRows;
    EXPECT_TRUE(imagesEqual(outcome.output, expectedGrid(grid, before)));
    EXPECT_TRUE(everyImageReleasedOnce(*prepared.effect.hooks));
}

// The windows leave the cells of each clamped grid some size, down to 4 x 3 pixels for 8 x 8 cells
// in 32 x 24, so there are drawn pixels to compare.
INSTANTIATE_TEST_SUITE_P(
    BelowOneAndAboveEight, TimeSliceCounts,
    ::testing::Values(ClampedCounts{"NoColumns", 0, 4, 1, 4, {0, 0, 30, 20}},
                      ClampedCounts{"NegativeRows", 3, -2, 3, 1, {0, 0, 30, 20}},
                      ClampedCounts{"NeitherCount", -5, 0, 1, 1, {0, 0, 30, 20}},
                      ClampedCounts{"NineColumns", 9, 4, 8, 4, {0, 0, 32, 24}},
                      ClampedCounts{"AMillionRows", 3, 1000000, 3, 8, {0, 0, 32, 24}},
                      ClampedCounts{"TheLargestCounts", INT_MAX, INT_MAX, 8, 8, {0, 0, 32, 24}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A render that meets a missing image fails, or succeeds while the host is aborting it; either
// way the cells drawn before stay drawn and the rest of the output is as the host gave it.
void expectEndedEarly(GridRender& prepared, const GridCase& grid, int imagesFetched)
{
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(aborting ? "while aborting" : "not aborting");
        prepared.effect.instance->setAborting(aborting);
        // The counters add up across renders; without the reset the second pass would report both
        // passes' images.
        prepared.effect.hooks->counters.imagesFetched = 0;
        prepared.effect.hooks->counters.imagesReleased = 0;
        const Image before = noise(grid.output);
        host::RenderOutcome outcome = render(prepared, grid, before);
        EXPECT_EQ(outcome.status, aborting ? kOfxStatOK : kOfxStatFailed);
        // `cellsDrawn` limits the reference, so 10 means the first ten cells and 0 means the noise
        // unchanged.
        EXPECT_TRUE(imagesEqual(outcome.output, expectedGrid(grid, before)));
        EXPECT_EQ(prepared.effect.hooks->counters.imagesFetched, imagesFetched);
        EXPECT_TRUE(everyImageReleasedOnce(*prepared.effect.hooks));
    }
}

TEST(TimeSliceRender, AMissingFrameEndsTheRenderWithTheEarlierCellsDrawn)
{
    // Down each column first: times 100, 104, 108, 112, then 101, ...; 110 is the eleventh.
    const GridCase grid{
        .time = 100.0, .output = {0, 0, 64, 48}, .source = {0, 0, 64, 48}, .cellsDrawn = 10};
    GridRender prepared = prepare(grid);
    // The clip is already connected, but it was given this same object, so the removal takes
    // effect at the render.
    prepared.sources["Source"]->removeFrame(110);
    // The output and the ten cells before the gap; the eleventh request gives no image and is not
    // counted.
    expectEndedEarly(prepared, grid, 1 + 10);
}

TEST(TimeSliceRender, WithoutAnOutputImageNothingIsFetchedOrDrawn)
{
    const GridCase grid{.output = {0, 0, 16, 16}, .source = {0, 0, 16, 16}, .cellsDrawn = 0};
    GridRender prepared = prepare(grid);
    // Fails only the output's fetch. The count of 0 below holds because the output is asked for
    // first and the render stops there.
    prepared.effect.hooks->faults.imageFetchFails = [](const std::string& clip, OfxTime) {
        return clip == "Output";
    };
    expectEndedEarly(prepared, grid, 0);
}

TEST(TimeSliceRender, TheGeneralContextHasNoSourceAndDrawsNothing)
{
    const GridCase grid{
        .context = kOfxImageEffectContextGeneral, .output = {0, 0, 16, 16}, .cellsDrawn = 0};
    GridRender prepared = prepare(grid);
    // The one image is the output, fetched before the missing source ends the render.
    expectEndedEarly(prepared, grid, 1);
}

TEST(TimeSliceRender, TheGridStartsAtTheOutputsCornerAndSamplesFromTheSourcesCorner)
{
    const GridCase grid{.time = 7.0, .output = {100, 50, 164, 98}, .source = {-30, 20, 34, 68}};
    const Image output = renderMatchingReference(grid).output;
    EXPECT_EQ(bytesAt(output, 100, 50), encodedPixel(ClipTag::Source, 7, -30, 20));
    // Cells are 16 x 12, so (117, 63) lies 17 and 13 from the corner: cell (1, 1), index 5, time 7
    // + 5, one pixel in, which is four in the source.
    EXPECT_EQ(bytesAt(output, 117, 63), encodedPixel(ClipTag::Source, 12, -30 + 4, 20 + 4));
}

TEST(TimeSliceRender, ImagesStoredTopDownRenderTheSameGrid)
{
    const GridCase grid{
        .time = 30.0, .spacing = 2, .output = {10, 20, 74, 68}, .source = {-8, 4, 56, 52}};
    renderMatchingReference(grid, {.topDownCpuImages = true});
}

// The trace of one image fetch: the clip call, then the five property reads in this order. The
// same sequence is expected for the output and for each source cell.
std::vector<std::string> imageReads(const std::string& clip)
{
    return {"clipGetImage " + clip,
            "propGetInt OfxImagePropRowBytes 0",
            "propGetString OfxImageEffectPropPixelDepth 0",
            "propGetString OfxImageEffectPropComponents 0",
            "propGetIntN OfxImagePropBounds 4",
            "propGetPointer OfxImagePropData 0"};
}

TEST(TimeSliceRender, CallsTheHostInTheOrderOfItsSteps)
{
    for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
        SCOPED_TRACE(context);
        const GridCase grid{.context = context,
                            .columns = 2,
                            .rows = 1,
                            .output = {0, 0, 4, 2},
                            .source = {0, 0, 4, 2}};
        GridRender prepared = prepare(grid);
        // Applied ahead of clearTrace so that only the render's own calls are compared.
        prepared.effect.instance->applyClipPreferences();
        prepared.effect.host->clearTrace();
        // In the general context the render fails for want of a source; only its calls are
        // compared here, so the outcome is dropped.
        render(prepared, grid, noise(grid.output));

        std::vector<std::string> expected = {"propGetDouble OfxPropTime 0", "getPropertySet",
                                             "propGetPointer OfxPropInstanceData 0"};
        const auto append = [&expected](const std::vector<std::string>& calls) {
            expected.insert(expected.end(), calls.begin(), calls.end());
        };
        append(imageReads("Output"));
        append({"paramGetValueAtTime framespacing", "paramGetValueAtTime frameoffset",
                "paramGetValueAtTime outputcolumns", "paramGetValueAtTime outputrows"});
        if (grid.context == kOfxImageEffectContextFilter) {
            // Each source image is given back before the next is fetched, so the render holds at
            // most one source image beside the output.
            for (int cell = 0; cell < 2; ++cell) {
                append(imageReads("Source"));
                append({"clipReleaseImage Source"});
            }
        } else {
            // With no source image the render asks whether the host is aborting, which decides
            // between OK and failed.
            append({"abort"});
        }
        append({"clipReleaseImage Output"});
        EXPECT_EQ(prepared.effect.host->trace(), expected);
    }
}

TEST(TimeSliceRender, ImagesNotInEightBitRgbaAreNotDrawnFrom)
{
    const GridCase grid{.output = {0, 0, 16, 16}, .source = {0, 0, 16, 16}};
    {
        SCOPED_TRACE("a float output");
        GridRender prepared = prepare(grid);
        prepared.effect.instance->applyClipPreferences();
        // Set after the clip preferences, so that the chosen depth is the one in force at the
        // render.
        prepared.effect.instance->clip("Output").setDepth(PixelDepth::Float);
        const Image before = noise(grid.output);
        host::RenderOutcome outcome = render(prepared, grid, before);
        EXPECT_EQ(outcome.status, kOfxStatFailed);
        // The output starts as the noise at the clip's depth, so an output left undrawn equals the
        // noise converted to float.
        EXPECT_TRUE(imagesEqual(outcome.output, host::convert(before, PixelDepth::Float)));
        EXPECT_TRUE(everyImageReleasedOnce(*prepared.effect.hooks));
    }
    {
        SCOPED_TRACE("an alpha-only source");
        GridRender prepared = prepare(grid);
        prepared.effect.instance->connect(
            "Source", std::make_shared<host::StillSource>(Image(PixelDepth::Byte, grid.source, 1)));
        prepared.effect.instance->applyClipPreferences();
        prepared.effect.instance->clip("Source").setAlphaOnly(true);
        const Image before = noise(grid.output);
        host::RenderOutcome outcome = render(prepared, grid, before);
        EXPECT_EQ(outcome.status, kOfxStatFailed);
        EXPECT_TRUE(imagesEqual(outcome.output, before));
        EXPECT_TRUE(everyImageReleasedOnce(*prepared.effect.hooks));
    }
}

}  // namespace
}  // namespace vekt::testing
