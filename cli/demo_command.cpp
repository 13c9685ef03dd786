/*
 * Registers the demo command and runs it: one image per effect, then index.html showing them all.
 * For each effect demoJob makes the render options together with the matching command line, and
 * renderCard runs the job and records the outcome on a SheetCard. A failed render stays on its
 * card while the loop goes on, and demo throws once the sheet is written. The source pictures are
 * written before the loop because the jobs read them. One session serves both the sources and the
 * effects.
 */
#include "cli/demo_command.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <system_error>

#include "cli/common_options.h"
#include "cli/contact_sheet.h"
#include "cli/demo_effects.h"
#include "cli/demo_sources.h"
#include "cli/progress_bar.h"
#include "front/contexts.h"
#include "front/frame_render.h"
#include "front/image_size.h"
#include "front/param_text.h"
#include "front/parameters.h"
#include "front/frame_pipeline.h"
#include "front/render_job.h"
#include "front/text.h"
#include "host/instance.h"
#include "image_files/file_error.h"
#include "openfx/image_effect.h"

namespace vekt::cli {

namespace {

struct DemoOptions {
    front::SessionOptions session;
    std::filesystem::path folder;
    std::string size = "640x360";
};

// What to render, and the same as a command run from the demo's folder.
struct DemoJob {
    // demoJob must change both together, or the command shown on the card would no longer render
    // the image above it.
    front::RenderOptions options;
    std::vector<std::string> arguments;
};

std::string shellWord(const std::string& word)
{
    // Words without shell characters stay bare. A setting such as Type=Color Bars (PAL) has spaces
    // and parentheses, so it is put in single quotes.
    if (word.find_first_of(" \t'\"\\$`!*?()[]{};&|<>#~") == std::string::npos) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLine(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words;
    for (const std::string& argument : arguments) words.push_back(shellWord(argument));
    return front::join(words, " ");
}

DemoJob demoJob(const front::CatalogEntry& entry, const DemoEffect& effect,
                const std::filesystem::path& folder, const std::string& size)
{
    DemoJob job;
    job.options.plugin = entry.identifier;
    job.arguments = {"vekt-render", "render", entry.shortName};
    // Adds one file to both forms: the command gets the bare name, as it runs in the demo's
    // folder, while the job gets the path with the folder, as this process runs elsewhere.
    const auto give = [&](const char* option, const std::string& file,
                          std::filesystem::path& target) {
        job.arguments.insert(job.arguments.end(), {option, file});
        target = folder / file;
    };
    const std::string context = front::preferredContext(entry);
    if (context == kOfxImageEffectContextFilter) {
        // An effect that reads other frames gets the numbered sequence and renders frame 0 alone,
        // so it too yields a single image.
        give("-i", effect.readsOtherFrames ? kDemoSequence : kDemoSource, job.options.input);
        if (effect.readsOtherFrames) {
            job.options.frames = "0";
            job.arguments.insert(job.arguments.end(), {"--frames", "0"});
        }
    } else if (context == kOfxImageEffectContextTransition) {
        give("--from", kDemoSource, job.options.from);
        give("--to", kDemoSecondSource, job.options.to);
    } else {
        // The remaining contexts are given no input file here, so the size has to be stated.
        job.options.size = size;
        job.arguments.insert(job.arguments.end(), {"--size", size});
    }
    give("-o", front::lower(entry.shortName) + ".png", job.options.output);
    for (const std::string& setting : effect.settings) {
        job.options.settings.push_back(setting);
        job.arguments.insert(job.arguments.end(), {"--set", setting});
    }
    return job;
}

// Every parameter a user can set, at frame 0 with the demo's settings applied.
std::vector<ShownValue> shownValues(const front::CatalogEntry& entry,
                                    const std::vector<std::string>& settings)
{
    // A separate instance, made just to read the values; renderJob gets the settings through the
    // job instead. It uses the same preferred context as demoJob.
    auto instance = entry.plugin->createInstance(front::preferredContext(entry));
    host::ParamSet& params = instance->object().params();
    std::set<std::string> set;
    for (const std::string& text : settings) {
        const front::ParameterSetting setting = front::parseSetting(text);
        front::applySetting(params, setting);
        // Stores the name of the parameter found, not the text of the setting, because the loop
        // below looks parameters up by their own name().
        set.insert(front::findParameter(params, setting.name).name());
    }
    std::vector<ShownValue> values;
    for (const auto& param : params.params()) {
        if (!front::takesValue(*param) || front::isSecret(*param)) continue;
        // Strings are read as they are; other kinds are evaluated at time 0 and formatted.
        const std::string value = param->holdsString()
                                      ? param->stringValue()
                                      : front::valueText(*param, param->valueAt(0));
        values.push_back({front::label(*param), value, set.count(param->name()) > 0});
    }
    return values;
}

SheetDetail detailOf(const DemoDetail& region, const DemoJob& job, const front::CatalogEntry& entry,
                     const host::Bounds& size)
{
    // At least one pixel, since detailHalf divides by the region's width. At 640 x 360 a fraction
    // of 0.0625 gives 40 by 23, because lround takes 22.5 away from zero.
    const auto pixels = [](double fraction, int whole) {
        return std::max(1, static_cast<int>(std::lround(fraction * whole)));
    };
    // The file name alone is enough for the still source, which lies in the same folder as the
    // page. The corner is rounded without a minimum because 0 is a valid position.
    SheetDetail detail{job.options.input.filename().string(),
                       "",
                       static_cast<int>(std::lround(region.x * size.width())),
                       static_cast<int>(std::lround(region.y * size.height())),
                       pixels(region.width, size.width()),
                       pixels(region.height, size.height())};
    detail.caption = "A detail of " + std::to_string(detail.width) + " x " +
                     std::to_string(detail.height) + " pixels, enlarged: the source, then " +
                     entry.label;
    return detail;
}

// The effect of the build's bundle, found in the folders searched; null when it is not there.
const front::CatalogEntry* builtEntry(front::PluginCatalog& catalog, const std::string& bundle)
{
    try {
        const front::CatalogEntry& entry = catalog.find(bundle);
        // A match whose bundle name differs counts as not found, so the demo doesn't show another
        // plug-in under this effect's settings.
        return entry.bundleName == bundle ? &entry : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

SheetCard effectCard(const front::CatalogEntry& entry)
{
    SheetCard card;
    card.title = entry.label;
    card.details = entry.identifier + " · " + entry.group + (entry.hidden ? " · hidden" : "");
    return card;
}

// The demo's image of one effect rendered into its card; false, with the reason on the card,
// when the render fails.
bool renderCard(front::Session& session, const front::CatalogEntry& entry, const DemoEffect& effect,
                const DemoOptions& options, const host::Bounds& size, SheetCard& card)
{
    const DemoJob job = demoJob(entry, effect, options.folder, options.size);
    // Set before the render, as are the values below, so that a card whose render fails still
    // shows what was tried.
    card.command = commandLine(job.arguments);
    try {
        card.values = shownValues(entry, effect.settings);
        front::renderJob(session, job.options, nullptr);
        // Reached after the render has succeeded. On failure image stays empty, which is how the
        // sheet knows to show the failure text.
        card.image = job.options.output.filename().string();
        card.width = size.width();
        card.height = size.height();
        if (effect.detail) card.detail = detailOf(*effect.detail, job, entry, size);
        return true;
    } catch (const std::exception& failure) {
        card.failure = failure.what();
        return false;
    }
}

std::string sheetSummary(std::size_t shown, const host::Bounds& size,
                         const host::ComputeContext* compute)
{
    // A null compute context leaves out the device part of the sentence.
    return front::counted(shown, "effect") + " rendered by vekt-render demo at " +
           std::to_string(size.width()) + " x " + std::to_string(size.height()) +
           (compute != nullptr ? " on " + compute->deviceName() : std::string()) +
           ". Each command, run in this folder, renders its image again.";
}

void demo(const DemoOptions& options)
{
    // Parsed first, so a size that is rejected stops the demo before it makes a folder.
    const host::Bounds size = front::parseSize(options.size, "--size");
    std::error_code error;
    // A folder that already exists isn't an error. The error_code form lets the message name the
    // folder in the program's own words.
    std::filesystem::create_directories(options.folder, error);
    if (error) {
        throw image_files::FileError("cannot make the folder " + options.folder.string() + ": " +
                                     error.message());
    }

    // A job's frame buffers in one heap, set before OpenCL's threads start. Only for jobs of
    // frames: the preview server returns what it frees, and a Python process keeps its own heaps.
    front::keepFrameBuffersInOneHeap();
    front::Session session(options.session, true);
    ContactSheet sheet;
    sheet.title = "Vekt effects";
    sheet.sources = writeDemoSources(session, options.folder, size);

    const auto& effects = demoEffects();
    ProgressBar progress(static_cast<int>(effects.size()), "effects");
    std::vector<std::string> missing;
    std::size_t failures = 0;
    for (const DemoEffect& effect : effects) {
        const front::CatalogEntry* entry = builtEntry(session.catalog(), effect.bundle);
        if (entry == nullptr) {
            missing.push_back(effect.bundle);
            // Missing effects advance the bar too, as its total counts the whole list. They end up
            // in a note and don't count as failures.
            progress.advance(effect.bundle);
            continue;
        }
        SheetCard card = effectCard(*entry);
        if (!renderCard(session, *entry, effect, options, size, card)) ++failures;
        sheet.effects.push_back(std::move(card));
        progress.advance(entry->shortName);
    }

    if (!missing.empty()) {
        sheet.notes.push_back("Not found, so not shown: " + front::join(missing, ", ") + ".");
    }
    // Counts the cards, failed ones included, so the images written are shown less failures: 18
    // cards with 2 failures make 16 images. The source pictures aren't in this number.
    const std::size_t shown = sheet.effects.size();
    sheet.summary = sheetSummary(shown, size, session.host().compute());
    writeContactSheet(options.folder / "index.html", sheet);

    for (const std::string& note : sheet.notes) std::cout << note << '\n';
    std::cout << "Wrote " << front::counted(shown - failures, "image") << " and the contact sheet "
              << (options.folder / "index.html").string() << '\n';
    // Thrown last, so that the sheet with the reasons is already on disk when the command reports
    // failure.
    if (failures > 0) {
        throw front::RenderError(front::counted(failures, "effect") +
                                 " failed to render; the contact sheet says why");
    }
}

}  // namespace

void addDemoCommand(CLI::App& app)
{
    // CLI11 writes into these options during parsing, after this function has returned. The
    // callback's copy of the pointer keeps them alive until then and for the run itself.
    auto options = std::make_shared<DemoOptions>();
    CLI::App* command = app.add_subcommand(
        "demo", "Render every effect on built-in test images, with an index.html contact sheet");
    command->add_option("FOLDER", options->folder, "The folder to write into; made if missing")
        ->required()
        ->type_name("");
    // capture_default_str puts the current value, 640x360, into the help text.
    command->add_option("--size", options->size, "The size of the images")
        ->capture_default_str()
        ->type_name("WxH");
    addDeviceOption(*command, options->session);
    addPluginPathOption(*command, options->session);
    command->footer("\nExample:\n  vekt-render demo gallery && xdg-open gallery/index.html");
    command->callback([options] { demo(*options); });
}

}  // namespace vekt::cli
