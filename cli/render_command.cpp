/*
 * Defines the render subcommand and runs it. CLI11 writes the arguments into one shared structure,
 * most of them straight into the front's RenderOptions; the depth arrives as text and is mapped to
 * a pixel depth just before the render. The callback then opens a session, passes renderJob a
 * progress object unless quiet was asked for, and reports the files kept and written. Silencing
 * the output and setting up the heap come before the session opens, and their order matters.
 */
#include "cli/render_command.h"

#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "cli/common_options.h"
#include "cli/progress_bar.h"
#include "front/frame_pipeline.h"
#include "front/render_job.h"
#include "front/text.h"
#include "image_files/image_files.h"

namespace vekt::cli {

namespace {

// Everything parsing fills. depth holds the word as typed, and stays empty when --depth is not
// given.
struct RenderCommandOptions {
    front::SessionOptions session;
    front::RenderOptions render;
    std::string depth;
    bool quiet = false;
};

// The keys must match the names --depth accepts in addRenderingOptions: a name allowed there but
// absent here would make at() in runRender throw std::out_of_range.
const std::map<std::string, host::PixelDepth> kDepths = {
    {"byte", host::PixelDepth::Byte},
    {"short", host::PixelDepth::Short},
    {"half", host::PixelDepth::Half},
    {"float", host::PixelDepth::Float},
};

// A raw string, so the backslash in the Mirror example stays a character of the help text and does
// not join two lines.
constexpr const char* kFooter = R"text(
Sequences are named with one '#' per digit (shot.####.exr for shot.0101.exr) or printf
style (shot.%04d.exr). Frame numbers are the times parameters are keyed at.

Parameters are set by script name or by label, in any letter case (vekt-render describe
PLUGIN lists both: --set BlendAmount=0.5 or --set "Blend amount=0.5"). NAME@FRAME=VALUE
sets a key; between keys values are interpolated. A choice takes an option's label or index;
2D values and colours take numbers separated by commas, booleans true or false.

A transition's Transition parameter runs from 0 at the first frame that the --from and --to
sequences have in common to 1 at the last (over --frames when both are still images; half
way for a single frame), unless --set gives it.

Each frame depends only on its number and the inputs, never on which other frames are
rendered, so a job can be split across machines by --frames. Files are written whole or
not at all, and the same frame is the same file to the byte however the job was split.
When standard error is not a terminal (a farm's log), a line tells of each frame written,
with the wall-clock time and how long it took since the one before, and a summary ends the
render.

Exit status: 0 done; 1 bad input or a failed render; 2 bad usage;
3 this machine cannot render (no OpenCL device, the image library missing, out of device
memory), which a farm may requeue elsewhere.

Examples:
  vekt-render render Invert -i photo.png -o inverted.png
  vekt-render render Mirror -i shot.####.exr -o mirrored.####.exr --frames 101-200 \
      --set Angle@101=0 --set Angle@200=90 --set Center=0.5,0.5
  vekt-render render LinearWipe --from a.####.png --to b.####.png -o wipe.####.png
  vekt-render render TestPattern --size 1920x1080 --set "Type=SMPTE Bars (NTSC)" -o bars.png
  vekt-render render TimeSlice -i shot.####.png --frames 1 -o slices.png)text";

// Prints up to two lines. With 3 frames kept and 2 written, one line tells of each group; with
// frames kept and none written, the second line says that all were whole; with both lists empty
// nothing is printed.
void report(const front::RenderedFiles& files)
{
    if (!files.kept.empty()) {
        std::cout << "Kept " << front::counted(files.kept.size(), "frame") << " already whole ("
                  << front::framesText(files.kept) << ")\n";
    }
    const auto& written = files.written;
    if (written.empty()) {
        if (!files.kept.empty()) std::cout << "Every frame asked for was whole already\n";
        return;
    }
    if (written.size() == 1) {
        std::cout << "Wrote " << written.front().string() << '\n';
    } else {
        // The first and last entries stand for the whole range, which reads correctly only while
        // the list is in frame order.
        std::cout << "Wrote " << front::counted(written.size(), "frame") << ", "
                  << written.front().string() << " to " << written.back().string() << '\n';
    }
}

// What to render, from what and to where, and the settings of the effect.
void addJobOptions(CLI::App& command, front::RenderOptions& render)
{
    // Only PLUGIN and --output are required by the parser. Which of --input, --from, --to and
    // --size are needed depends on the kind of effect, which the parser does not know.
    command
        .add_option("PLUGIN", render.plugin,
                    "The effect: its short name (Invert), identifier (com.vekt.corvane:Invert) "
                    "or bundle name (vekt.Invert), in any letter case; vekt-render list shows them")
        ->required()
        ->type_name("");
    command.add_option("-i,--input", render.input, "The image or sequence a filter works on")
        ->type_name("FILE");
    command.add_option("--from", render.from, "The image or sequence a transition starts from")
        ->type_name("FILE");
    command.add_option("--to", render.to, "The image or sequence a transition ends on")
        ->type_name("FILE");
    command
        .add_option("-o,--output", render.output,
                    "The image to write, or a sequence such as out.####.png; the format "
                    "follows the extension")
        ->required()
        ->type_name("FILE");
    command
        .add_option("--frames", render.frames,
                    "The frames to render, FIRST-LAST or one frame (default: every frame "
                    "the input sequences have; 0 for still images)")
        ->type_name("FIRST-LAST");
    command.add_option("--size", render.size, "The size of a generator's image, such as 1920x1080")
        ->type_name("WxH");
    command
        .add_option("--set", render.settings,
                    "A parameter value NAME=VALUE, or a key NAME@FRAME=VALUE; may be given "
                    "more than once")
        ->type_name("NAME=VALUE");
}

// How the frames are rendered and written, and what the command tells of it.
void addRenderingOptions(CLI::App& command, RenderCommandOptions& options)
{
    front::RenderOptions& render = options.render;
    // IsMember compares exactly, so "Half" is refused and whatever passes is a key of kDepths. No
    // default is captured, because an empty string has to mean that no depth was asked for.
    command
        .add_option("--depth", options.depth,
                    "The pixel depth to render and write at (default: the input's; byte for "
                    "generators)")
        ->check(CLI::IsMember({"byte", "short", "half", "float"}))
        ->type_name("DEPTH");
    command.add_flag("-q,--quiet", options.quiet,
                     "Nothing but errors and notes of what is written otherwise than asked "
                     "(on standard error): no progress bar on a terminal, no line per frame or "
                     "summary elsewhere, and nothing on standard output");
    // Stored with the session's options, not the render's, so it takes effect when runRender
    // constructs the Session and holds for the whole job.
    command.add_flag("--memory-images", options.session.memoryImages,
                     "Render as a host without OpenCL does: every image handed over in memory, "
                     "the GPU effects rendering on their own OpenCL device (--device, or "
                     "VEKT_OPENCL_DEVICE, chooses it)");
    command.add_flag("--skip-existing", render.skipExisting,
                     "Keep the frames whose files are whole already: each is read back in "
                     "full and kept when it decodes completely at the size and depth this "
                     "render would write; any other is rendered again (for a retried or "
                     "requeued chunk)");
    command.add_flag("--manifest", render.manifest,
                     "Record the render (program, effect, inputs, settings, frames) in "
                     "OUTPUT.vekt-manifest beside the outputs, and refuse to write frames "
                     "that another render with other settings recorded there (a farm's job "
                     "script gives it)");
    // CLI11 is not told that this flag goes with --manifest: parsing accepts it alone, and both
    // flags reach renderJob as given.
    command.add_flag("--replace", render.replace,
                     "With --manifest: write over the frames of another render recorded "
                     "there, making the manifest this render's");
    // The range check refuses 0 during parsing, so the default is had by leaving the option out,
    // not by passing 0.
    command
        .add_option("--threads", render.threads,
                    "Worker threads reading and writing files while frames render (default: "
                    "the processors this process may use); the frames are the same whatever "
                    "it is")
        ->check(CLI::Range(1, 256))
        ->type_name("N");
    // The help text is built from kDefaultPngCompression, so it follows the constant when that
    // changes.
    command
        .add_option("--compression", render.pngCompression,
                    "The deflate level for PNG files, 0 (stored) to 9 (smallest, slowest) "
                    "(default: " +
                        std::to_string(image_files::kDefaultPngCompression) + ")")
        ->check(CLI::Range(0, 9))
        ->type_name("LEVEL");
}

// Runs after parsing has succeeded. Exceptions are not caught here: they pass through CLI11's
// parse call to its caller, so a failed render prints neither the report nor the closing summary.
void runRender(RenderCommandOptions& options)
{
    // Set only when a depth was named; otherwise render.depth keeps its initial value, which
    // stands for the default the help describes.
    if (!options.depth.empty()) options.render.depth = kDepths.at(options.depth);
    // What the commands print on standard output (the device, the files written, an
    // effect's own log lines) goes nowhere.
    if (options.quiet) std::cout.setstate(std::ios::failbit);
    // A job's frame buffers in one heap, set before OpenCL's threads start. Only for jobs of
    // frames: the preview server returns what it frees, and a Python process keeps its own heaps.
    front::keepFrameBuffersInOneHeap();
    front::Session session(options.session, true);
    // Declared outside the call because renderJob reports to it through a plain pointer, so it
    // must outlive the job. When quiet it stays empty and renderJob gets null.
    std::optional<RenderProgress> progress;
    if (!options.quiet) progress.emplace();
    report(front::renderJob(session, options.render, progress ? &*progress : nullptr));
    // Writes the summary only when standard error is not a terminal; on a terminal the call
    // returns at once.
    if (progress) progress->finished();
}

}  // namespace

void addRenderCommand(CLI::App& app)
{
    // The options added below hold references into this structure, so it must outlive this
    // function. The callback's copy of the pointer keeps it for as long as CLI11 keeps the
    // command.
    auto options = std::make_shared<RenderCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "render",
        "Apply an effect to an image or a frame sequence, or make frames with a generator");
    // CLI11 lists options in the order they were added, so the order of these calls is also the
    // order of the help.
    addJobOptions(*command, options->render);
    addRenderingOptions(*command, *options);
    addDeviceOption(*command, options->session);
    addPluginPathOption(*command, options->session);
    command->footer(kFooter);
    command->callback([options] { runRender(*options); });
}

}  // namespace vekt::cli
