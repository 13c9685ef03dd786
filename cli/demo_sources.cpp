/*
 * Writes the pictures that the demo's effects read and returns the cards for the sheet's sources.
 * The still source comes first because the sequence is made from it; the second picture is painted
 * independently. File names come from the shared constants, which demoJob also uses to point its
 * jobs at these files.
 */
#include "cli/demo_sources.h"

#include <system_error>

#include "cli/demo_scene.h"
#include "front/frame_pattern.h"
#include "front/render_job.h"
#include "image_files/file_error.h"
#include "image_files/image_files.h"

namespace vekt::cli {

namespace {

constexpr const char* kTestPattern = "com.vekt.corvane:TestPattern";

// The command is empty for painted pictures, as no vekt-render command makes them, and the sheet
// then leaves that line out.
SheetCard sourceCard(std::string title, std::string details, const std::string& file,
                     const host::Bounds& size, std::string command = {})
{
    SheetCard card;
    card.title = std::move(title);
    card.details = std::move(details);
    card.image = file;
    card.width = size.width();
    card.height = size.height();
    card.command = std::move(command);
    return card;
}

// The pictures are opaque, 8 bits like most of the files users have.
void writePicture(const std::filesystem::path& path, const host::Image& picture)
{
    image_files::writeImage(path, host::convert(picture, host::PixelDepth::Byte), true);
}

}  // namespace

std::vector<SheetCard> writeDemoSources(front::Session& session,
                                        const std::filesystem::path& folder,
                                        const host::Bounds& size)
{
    std::vector<SheetCard> cards;
    const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
    // Decides both pictures: the source here and, further down, which scene the second one shows.
    const bool patterned = session.catalog().findIdentifier(kTestPattern) != nullptr;
    if (patterned) {
        front::RenderOptions bars;
        bars.plugin = kTestPattern;
        bars.size = sizeText;
        bars.output = folder / kDemoSource;
        renderJob(session, bars, nullptr);
        cards.push_back(
            sourceCard("Source", "made by the Test Pattern plug-in", kDemoSource, size,
                       "vekt-render render TestPattern --size " + sizeText + " -o " + kDemoSource));
    } else {
        writePicture(folder / kDemoSource, paintScene(Scene::Day, size.width(), size.height()));
        cards.push_back(sourceCard("Source", "painted by vekt-render demo", kDemoSource, size));
    }
    // A transition needs two different pictures. Beside the bars the day scene will do; when the
    // source is itself the day scene, this one has to be the night.
    writePicture(folder / kDemoSecondSource,
                 paintScene(patterned ? Scene::Day : Scene::Night, size.width(), size.height()));
    cards.push_back(sourceCard("Second source",
                               "what transitions go to; painted by vekt-render demo",
                               kDemoSecondSource, size));

    const auto sequence = front::FramePattern::parse(folder / kDemoSequence);
    // Taken from the pattern's first path, so the folder made is the one the frames go into.
    const std::filesystem::path sequenceFolder = sequence->pathOf(0).parent_path();
    std::error_code error;
    std::filesystem::create_directories(sequenceFolder, error);
    if (error) {
        throw image_files::FileError("cannot make the folder " + sequenceFolder.string() + ": " +
                                     error.message());
    }
    // Read back from disk so that the bars and the painted scene take the same path from here on.
    const host::Image source = image_files::readImage(folder / kDemoSource).image;
    for (int frame = 0; frame < kDemoSequenceFrames; ++frame) {
        // The shifts spread one full turn over the frames: at 640 wide each frame moves 40 pixels,
        // from 0 to 600, and a seventeenth would be back at the start. Multiplying before dividing
        // keeps the rounding from adding up: at 100 wide the last shift is 1500 / 16 = 93, where
        // 15 steps of 6 would reach 90.
        writePicture(sequence->pathOf(frame),
                     scrolled(source, frame * size.width() / kDemoSequenceFrames));
    }
    return cards;
}

}  // namespace vekt::cli
