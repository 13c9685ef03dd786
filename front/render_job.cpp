#include "front/render_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "front/contexts.h"
#include "front/errors.h"
#include "front/frame_pattern.h"
#include "front/frame_pipeline.h"
#include "front/frame_range.h"
#include "front/frame_render.h"
#include "front/image_size.h"
#include "front/input_files.h"
#include "front/interrupted_render.h"
#include "front/parameters.h"
#include "front/run_manifest.h"
#include "front/stale_partials.h"
#include "front/text.h"
#include "host/instance.h"
#include "image_files/image_files.h"
#include "openfx/image_effect.h"

namespace vekt::front {

namespace {

struct ClipInput {
    const char* clip;
    InputFiles files;
};

Inputs inputsGiven(const RenderOptions& options)
{
    const bool image = !options.input.empty();
    const bool from = !options.from.empty();
    const bool to = !options.to.empty();
    if (image && (from || to)) {
        throw UsageError(
            "give either -i (to a filter) or --from and --to (to a transition), not both");
    }
    if (from != to) throw UsageError(from ? "--from needs --to" : "--to needs --from");
    return image ? Inputs::Image : from ? Inputs::FromAndTo : Inputs::Nothing;
}

std::vector<ClipInput> openInputs(const RenderOptions& options, Inputs inputs,
                                  std::optional<int> firstWanted)
{
    std::vector<ClipInput> opened;
    if (inputs == Inputs::Image) {
        opened.push_back(
            {kOfxImageEffectSimpleSourceClipName, InputFiles::open(options.input, firstWanted)});
    } else if (inputs == Inputs::FromAndTo) {
        opened.push_back({kOfxImageEffectTransitionSourceFromClipName,
                          InputFiles::open(options.from, firstWanted)});
        opened.push_back(
            {kOfxImageEffectTransitionSourceToClipName, InputFiles::open(options.to, firstWanted)});
    }
    return opened;
}

std::string rangeText(const ClipInput& input)
{
    const auto& frames = input.files.frames();
    return std::to_string(frames.front()) + "-" + std::to_string(frames.back());
}

// The frames every input sequence has, from the latest first frame to the earliest last one;
// nullopt when no input is a sequence. Held to the limits of a render when it is what renders.
std::optional<FrameRange> sequenceSpan(const std::vector<ClipInput>& inputs, bool rendered)
{
    std::optional<FrameRange> span;
    std::string spans;
    for (const ClipInput& input : inputs) {
        if (!input.files.isSequence()) continue;
        const FrameRange own{input.files.frames().front(), input.files.frames().back()};
        span = span ? FrameRange{std::max(span->first, own.first), std::min(span->last, own.last)}
                    : own;
        spans +=
            (spans.empty() ? "" : ", ") + input.files.name().string() + " has " + rangeText(input);
    }
    if (span && span->last < span->first) {
        throw image_files::FileError("the input sequences have no frames in common (" + spans +
                                     ")");
    }
    if (span && rendered) {
        if (auto problem = frameRangeProblem(span->first, span->last)) {
            throw UsageError("the input frames run " + std::to_string(span->first) + "-" +
                             std::to_string(span->last) + " (" + spans + "): " + *problem +
                             "; choose frames with --frames");
        }
    }
    return span;
}

void requireFrames(const std::vector<ClipInput>& inputs, const FrameRange& range)
{
    for (const ClipInput& input : inputs) {
        std::vector<int> missing;
        for (int frame = range.first; frame <= range.last; ++frame) {
            if (!input.files.hasFrame(frame)) missing.push_back(frame);
        }
        if (missing.empty()) continue;
        throw image_files::FileError(
            (missing.size() == 1 ? "frame " : "frames ") + framesText(missing) + " of " +
            input.files.name().string() + (missing.size() == 1 ? " is" : " are") + " missing (" +
            input.files.pathOf(missing.front()).string() + " does not exist; the sequence has " +
            framesText(input.files.frames()) + ")");
    }
}

// The first `limit` frames of `range` that `frames`, sorted, lacks; the range is cut to the
// frame numbers a file name can hold.
std::vector<long long> missingFrames(const std::vector<int>& frames, const OfxRangeD& range,
                                     std::size_t limit)
{
    std::vector<long long> missing;
    if (std::isnan(range.min) || std::isnan(range.max)) return missing;
    const auto whole = [](double frame) {
        return static_cast<long long>(std::clamp(frame, double{INT_MIN}, double{INT_MAX}));
    };
    long long expected = whole(std::ceil(range.min));
    const long long last = whole(std::floor(range.max));
    auto next = std::lower_bound(frames.begin(), frames.end(), expected);
    // Bounded by the frames there are and the limit, however wide the range.
    for (; expected <= last && missing.size() < limit; ++expected) {
        if (next != frames.end() && *next == expected) {
            ++next;
        } else {
            missing.push_back(expected);
        }
    }
    return missing;
}

std::string rangesText(const std::vector<OfxRangeD>& ranges)
{
    std::vector<std::string> parts;
    for (const OfxRangeD& range : ranges) {
        parts.push_back(range.min == range.max
                            ? numberText(range.min)
                            : numberText(range.min) + " to " + numberText(range.max));
    }
    return join(parts, ", ");
}

// The frames the effect reads to render `frames`, as it answers, that are not on disk: as the
// standard has it, the effect is then given no image at those times and carries on, or fails
// the render itself. Each missing frame is noted once, with what asked for it; a run that
// misses more is summed up after the first few.
void noteFramesNeededMissing(host::Instance& instance, const std::vector<ClipInput>& inputs,
                             const FrameRange& frames, const std::string& effect)
{
    constexpr std::size_t kNotes = 20;
    for (const ClipInput& input : inputs) {
        if (!input.files.isSequence()) continue;
        std::set<long long> noted;
        bool more = false;
        for (int frame = frames.first; frame <= frames.last; ++frame) {
            const auto needed = instance.framesNeeded(frame).frames;
            const auto ranges = needed.find(input.clip);
            if (ranges == needed.end()) continue;
            for (const OfxRangeD& range : ranges->second) {
                for (const long long at : missingFrames(input.files.frames(), range, kNotes + 1)) {
                    if (noted.contains(at)) continue;
                    if (noted.size() == kNotes) {
                        more = true;
                        break;
                    }
                    noted.insert(at);
                    std::cerr << "vekt-render: note: frame " << at << " of "
                              << input.files.name().string() << " is missing ("
                              << input.files.pathOf(static_cast<int>(at)).string()
                              << " does not exist): " << effect << " needs frames "
                              << rangesText(ranges->second) << " of it to render frame " << frame
                              << " and gets no image there\n";
                }
            }
        }
        if (more) {
            std::cerr << "vekt-render: note: more frames of " << input.files.name().string()
                      << " that " << effect << " needs are missing; it gets no image there\n";
        }
    }
}

class OutputFiles {
public:
    explicit OutputFiles(const std::filesystem::path& path)
        : path_(path), pattern_(FramePattern::parse(path))
    {
    }

    bool isSequence() const { return pattern_.has_value(); }
    std::filesystem::path of(int frame) const { return pattern_ ? pattern_->pathOf(frame) : path_; }
    const std::filesystem::path& name() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<FramePattern> pattern_;
};

std::vector<std::filesystem::path> outputsOf(const OutputFiles& output, const FrameRange& frames)
{
    std::vector<std::filesystem::path> paths;
    for (int frame = frames.first; frame <= frames.last; ++frame) paths.push_back(output.of(frame));
    return paths;
}

// A file by what it is, not by what it is called: links and other names of it are the same.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// Every input file a render may read (any frame of a sequence, as effects may read other
// times) against every output frame's path.
void refuseWritingOverInputs(const OutputFiles& output, const std::vector<ClipInput>& inputs,
                             const FrameRange& frames)
{
    std::map<FileIdentity, const ClipInput*> read;
    for (const ClipInput& input : inputs) {
        if (!input.files.isSequence()) {
            if (auto identity = identityOf(input.files.pathOf(frames.first))) {
                read.emplace(*identity, &input);
            }
            continue;
        }
        for (const int frame : input.files.frames()) {
            if (auto identity = identityOf(input.files.pathOf(frame))) {
                read.emplace(*identity, &input);
            }
        }
    }
    for (std::int64_t frame = frames.first; frame <= frames.last; ++frame) {
        const std::filesystem::path path = output.of(static_cast<int>(frame));
        const auto identity = identityOf(path);
        if (!identity) continue;
        if (const auto found = read.find(*identity); found != read.end()) {
            throw UsageError("-o " + output.name().string() + " would write over the input " +
                             found->second->files.name().string() + " (" + path.string() +
                             " is one of its files)");
        }
    }
}

void checkOutput(const OutputFiles& output, const std::vector<ClipInput>& inputs,
                 const FrameRange& frames, bool framesKnown)
{
    if (!output.isSequence() && frames.count() > 1) {
        throw UsageError("-o " + output.name().string() + " names one file, but " +
                         std::to_string(frames.count()) +
                         " frames are to be rendered: name a sequence, such as out.####.png");
    }
    if (output.isSequence() && !framesKnown) {
        throw UsageError("-o " + output.name().string() +
                         " names a sequence, but no input is one: say which frames with --frames, "
                         "such as --frames 1-100");
    }
    refuseWritingOverInputs(output, inputs, frames);
    image_files::checkWritable(output.of(frames.first));
}

// The transition runs from 0 at the first frame of the span to 1 at its last; a span of one
// frame shows it half way.
void driveTransition(host::Instance& instance, const std::vector<ParameterSetting>& settings,
                     const FrameRange& span)
{
    for (const ParameterSetting& setting : settings) {
        if (setting.name == kOfxImageEffectTransitionParamName) return;
    }
    host::Param* transition = instance.object().params().find(kOfxImageEffectTransitionParamName);
    if (transition == nullptr) return;
    if (span.count() == 1) {
        transition->setValue({0.5}, span.first);
        return;
    }
    transition->setValueAtTime(span.first, {0.0});
    transition->setValueAtTime(span.last, {1.0});
}

host::Bounds generatorSize(const CatalogEntry& entry, Inputs given, const std::string& size)
{
    if (given != Inputs::Nothing) {
        if (!size.empty()) {
            throw UsageError("--size is for generators; " + entry.shortName +
                             " renders at the size of its input");
        }
        return {};
    }
    if (size.empty()) {
        throw UsageError(entry.shortName + " is a generator: give the size of the image to make, "
                                           "such as --size 1920x1080");
    }
    const host::Bounds bounds = parseSize(size, "--size");
    if (const auto problem = image_files::sizeProblem(bounds.width(), bounds.height())) {
        throw RenderError("--size " + size + ": " + *problem);
    }
    return bounds;
}

std::vector<ParameterSetting> applySettings(host::Instance& instance,
                                            const std::vector<std::string>& texts)
{
    std::vector<ParameterSetting> settings;
    for (const std::string& text : texts) {
        settings.push_back(parseSetting(text));
        applySetting(instance.object().params(), settings.back());
    }
    return settings;
}

// The inputs, at the depth asked for or the first input's, in the project's frame: the
// generator's size or the first input's, as effects that ask for it see it.
host::PixelDepth renderDepth(const std::vector<ClipInput>& inputs,
                             std::optional<host::PixelDepth> depth)
{
    return depth.value_or(inputs.empty() ? host::PixelDepth::Byte : inputs.front().files.depth());
}

void connectInputs(host::Instance& instance, const std::vector<ClipInput>& inputs,
                   const host::Bounds& size, host::PixelDepth depth, int firstFrame)
{
    instance.setDepth(depth);
    for (const ClipInput& input : inputs) instance.connect(input.clip, input.files.source());
    const host::Bounds project = inputs.empty() ? size : inputs.front().files.boundsAt(firstFrame);
    instance.setProjectWindow({static_cast<double>(project.x1), static_cast<double>(project.y1),
                               static_cast<double>(project.x2), static_cast<double>(project.y2)});
}

// The depth the files are written at when --depth asks for one the effect does not render at:
// nullopt when it renders at that depth. Says so when the effect renders at fewer bits, as
// Time Slice, which renders at 8 bits only, does.
std::optional<host::PixelDepth> depthToWrite(host::Instance& instance, const CatalogEntry& entry,
                                             std::optional<host::PixelDepth> asked)
{
    if (!asked) return std::nullopt;
    const host::PixelDepth rendered = instance.clip(kOfxImageEffectOutputClipName).depth();
    if (rendered == *asked) return std::nullopt;
    if (rendered < *asked) {
        const auto word = [](host::PixelDepth depth) {
            const std::string name(host::depthName(depth));
            return lower(name.substr(std::string_view("OfxBitDepth").size()));
        };
        std::cerr << "vekt-render: note: " << entry.shortName << " renders at " << word(rendered)
                  << " depth only; its output is written at " << word(*asked)
                  << " depth as --depth asks\n";
    }
    return asked;
}

// The file whose frame says where the output sits (an OpenEXR's overscan or crop), so that the
// output, rendered at its size, sits there too: the first input's; none for a generator.
std::filesystem::path placedLike(const std::vector<ClipInput>& inputs, int frame)
{
    return inputs.empty() ? std::filesystem::path() : inputs.front().files.pathOf(frame);
}

// The frames of each input that the render of `frame` reads, in the order of `inputs`, as the
// effect answers (Time Slice's grid; the frame itself for most).
std::vector<std::set<int>> framesNeeded(host::Instance& instance,
                                        const std::vector<ClipInput>& inputs, int frame)
{
    // Enough for the largest grid; a stray range of millions is not read ahead.
    constexpr double kMostFramesAhead = 1024;
    const auto answer = instance.framesNeeded(frame).frames;
    std::vector<std::set<int>> needed(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto ranges = answer.find(inputs[i].clip);
        if (ranges == answer.end()) {
            needed[i].insert(frame);
            continue;
        }
        for (const OfxRangeD& range : ranges->second) {
            const double last = std::min(range.max, range.min + kMostFramesAhead);
            for (double at = std::ceil(range.min); at <= last; ++at) {
                needed[i].insert(static_cast<int>(at));
            }
        }
    }
    return needed;
}

// As --depth names it.
const char* depthWord(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte:
        return "byte";
    case host::PixelDepth::Short:
        return "short";
    case host::PixelDepth::Half:
        return "half";
    case host::PixelDepth::Float:
        return "float";
    }
    return "?";
}

image_files::WriteSettings writeSettingsFor(const std::vector<ClipInput>& inputs,
                                            const OutputFiles& output, const RenderOptions& options,
                                            host::PixelDepth depth)
{
    image_files::WriteSettings settings;
    // A generator's colours are as it rendered them, alpha not multiplied in.
    settings.straightAlpha = inputs.empty() || inputs.front().files.straightAlpha();
    settings.dropOpaqueAlpha = std::none_of(
        inputs.begin(), inputs.end(), [](const auto& input) { return input.files.hasAlpha(); });
    settings.pngCompression = options.pngCompression.value_or(image_files::kDefaultPngCompression);
    const host::PixelDepth held = image_files::depthHeld(output.of(0), depth);
    if (held != depth) {
        settings.fileDepth = held;
        std::cerr << "vekt-render: note: " << output.name().extension().string()
                  << " files cannot hold " << depthWord(depth) << " pixels; writing "
                  << depthWord(held) << " (--depth chooses)\n";
    }
    return settings;
}

// The window a frame is rendered over: the first input's, or the generator's size.
host::Bounds windowOf(const std::vector<ClipInput>& inputs, const host::Bounds& size, int frame)
{
    return inputs.empty() ? size : inputs.front().files.boundsAt(frame);
}

// The bytes a file of `output`'s format starts with, as this program writes it: those of a
// one-pixel image encoded for it.
std::string formatSignature(const std::filesystem::path& output, host::PixelDepth depth)
{
    constexpr std::size_t kSignatureBytes = 2;
    const std::vector<std::byte> encoded =
        image_files::encodeImage(output, host::Image(depth, host::Bounds{0, 0, 1, 1}), true);
    const std::size_t size = std::min(kSignatureBytes, encoded.size());
    return {reinterpret_cast<const char*>(encoded.data()), size};
}

// Whether `file` is a regular file starting with `signature`; never waits on a pipe, even one
// put in the file's place a moment ago.
bool startsWith(const std::filesystem::path& file, const std::string& signature)
{
    const int descriptor = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return false;
    struct stat status {};
    std::string start(signature.size(), '\0');
    const bool starts =
        fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        read(descriptor, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
        start == signature;
    close(descriptor);
    return starts;
}

// Whether the frame's file is already whole as this render would write it: it is of the
// output's format (it starts as this program's files of it do), reads back completely, and is
// at the size and depth the render gives it. A file cut short, corrupt, of another format,
// size or depth, or not there at all, is rendered again.
bool isWholeAlready(const std::filesystem::path& file, const host::Bounds& window,
                    host::PixelDepth fileDepth, const std::string& signature)
{
    if (!startsWith(file, signature)) return false;
    try {
        const image_files::LoadedImage loaded = image_files::readImage(file);
        return loaded.fileDepth == fileDepth && loaded.image.bounds().width() == window.width() &&
               loaded.image.bounds().height() == window.height();
    } catch (const image_files::FileError&) {
        return false;
    }
}

// The frames of `frames` to render, in runs of consecutive frames: all of them, or with
// --skip-existing those whose files are not whole already.
std::vector<FrameRange> framesToRender(const std::vector<ClipInput>& inputs,
                                       const host::Bounds& size, const FrameRange& frames,
                                       const OutputFiles& output, const RenderOptions& options,
                                       host::PixelDepth fileDepth, std::vector<int>& kept)
{
    if (!options.skipExisting) return {frames};
    const std::string signature = formatSignature(output.of(frames.first), fileDepth);
    std::vector<FrameRange> runs;
    for (int frame = frames.first; frame <= frames.last; ++frame) {
        if (isWholeAlready(output.of(frame), windowOf(inputs, size, frame), fileDepth, signature)) {
            kept.push_back(frame);
        } else if (!runs.empty() && runs.back().last == frame - 1) {
            runs.back().last = frame;
        } else {
            runs.push_back({frame, frame});
        }
    }
    return runs;
}

// What makes the pixels of a render, for its manifest.
RunDescription describeRun(const CatalogEntry& entry, const RenderOptions& options,
                           host::PixelDepth fileDepth, const image_files::WriteSettings& settings)
{
    RunDescription run = {{"program", std::string("vekt-render ") + VEKT_IMAGE_MODULE_BUILD},
                          {"effect", printable(entry.identifier)}};
    const std::pair<const char*, const std::filesystem::path*> inputs[] = {
        {"input", &options.input}, {"from", &options.from}, {"to", &options.to}};
    for (const auto& [key, path] : inputs) {
        if (!path->empty())
            run.emplace_back(key, printable(std::filesystem::absolute(*path).string()));
    }
    if (!options.size.empty()) run.emplace_back("size", printable(options.size));
    run.emplace_back("depth", depthWord(fileDepth));
    run.emplace_back("compression", std::to_string(settings.pngCompression.value_or(0)));
    for (const std::string& setting : options.settings) run.emplace_back("set", printable(setting));
    return run;
}

std::vector<int> framesOf(const FrameRange& range)
{
    std::vector<int> frames;
    for (int frame = range.first; frame <= range.last; ++frame) frames.push_back(frame);
    return frames;
}

// The frames of a job on their way through the pipeline. The effect instance and the inputs
// are let go of once the last frame is rendered: their device images and input frames are freed
// while the last files are still being encoded, not after.
class JobFrames {
public:
    JobFrames(std::unique_ptr<host::Instance> instance, std::vector<ClipInput> inputs,
              const host::Bounds& size, const OutputFiles& output, const RenderOptions& options,
              FrameProgress* progress, std::optional<host::PixelDepth> writtenDepth,
              const image_files::WriteSettings& settings)
        : instance_(std::move(instance)), inputs_(std::move(inputs)), size_(size), output_(output),
          progress_(progress), writtenDepth_(writtenDepth), settings_(settings),
          threads_(options.threads.value_or(usableCores()))
    {
    }

    // Renders and writes every frame of the runs; the files written, in frame order.
    std::vector<std::filesystem::path> renderAll(const std::vector<FrameRange>& runs)
    {
        int count = 0;
        for (const FrameRange& run : runs) count += static_cast<int>(run.count());
        if (progress_ != nullptr) progress_->starting(count);
        renderStarting(count);
        FrameSteps steps = frameSteps();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            lastOfRun_ = runs[i].last;
            if (i + 1 == runs.size()) steps.lastRendered = [this] { letGoOfRenders(); };
            runFramePipeline(runs[i], threads_, steps);
        }
        // Written in any order; named in frame order.
        std::sort(written_.begin(), written_.end());
        std::vector<std::filesystem::path> files;
        for (const int frame : written_) files.push_back(output_.of(frame));
        return files;
    }

private:
    FrameSteps frameSteps()
    {
        FrameSteps steps;
        const host::Bounds frameSize =
            inputs_.empty() ? size_ : inputs_.front().files.firstBounds();
        steps.frameBytes = static_cast<std::size_t>(frameSize.width()) *
                           static_cast<std::size_t>(frameSize.height()) * 4 *
                           host::bytesPerComponent(instance_->outputDepth());
        steps.readAhead = [this](int frame, WorkerThreads& workers) { readAhead(frame, workers); };
        steps.render = [this](int frame, host::Image spare) {
            return render(frame, std::move(spare));
        };
        steps.write = [this](int frame, const host::Image& image) { return write(frame, image); };
        steps.written = [this](int frame, const image_files::WrittenImage&) {
            written_.push_back(frame);
            if (progress_ != nullptr) progress_->written(frame, output_.of(frame));
        };
        frameBytes_ = steps.frameBytes;
        return steps;
    }

    void readAhead(int frame, WorkerThreads& workers)
    {
        const auto needed = framesNeeded(*instance_, inputs_, frame);
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            for (const int at : needed[i]) inputs_[i].files.prefetch(at, workers);
        }
    }

    host::Image render(int frame, host::Image spare)
    {
        for (const ClipInput& input : inputs_) input.files.forgetProblems();
        const InputProblem inputProblem = [this]() -> std::optional<std::string> {
            for (const ClipInput& input : inputs_) {
                if (auto problem = input.files.lastProblem()) return problem;
            }
            return std::nullopt;
        };
        host::Image image = renderFrame(*instance_, frame, windowOf(inputs_, size_, frame),
                                        inputProblem, std::move(spare));
        {
            const std::lock_guard lock(placementsMutex_);
            placedLike_[frame] = placedLike(inputs_, frame);
        }
        keepOnlyWhatComesAfter(frame);
        return image;
    }

    // What the frames still to come need, read or on its way, stays; the rest goes.
    void keepOnlyWhatComesAfter(int frame)
    {
        std::vector<std::set<int>> keep(inputs_.size());
        const int last = std::min(lastOfRun_, frame + readAheadFor(threads_, frameBytes_));
        for (int ahead = frame + 1; ahead <= last; ++ahead) {
            const auto needed = framesNeeded(*instance_, inputs_, ahead);
            for (std::size_t i = 0; i < inputs_.size(); ++i)
                keep[i].insert(needed[i].begin(), needed[i].end());
        }
        for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i].files.keepOnly(keep[i]);
    }

    // On a worker.
    image_files::WrittenImage write(int frame, const host::Image& image)
    {
        std::filesystem::path like;
        {
            const std::lock_guard lock(placementsMutex_);
            like = std::move(placedLike_[frame]);
            placedLike_.erase(frame);
        }
        image_files::WriteSettings placed = settings_;
        if (!like.empty()) placed.windows = image_files::readWindows(like);
        const std::filesystem::path path = output_.of(frame);
        image_files::WrittenImage file =
            writtenDepth_
                ? image_files::writeImage(path, host::convert(image, *writtenDepth_), placed)
                : image_files::writeImage(path, image, placed);
        // Counted as soon as it is in place, from whichever worker wrote it.
        frameWhole();
        return file;
    }

    void letGoOfRenders()
    {
        instance_.reset();
        inputs_.clear();
    }

    std::unique_ptr<host::Instance> instance_;
    std::vector<ClipInput> inputs_;
    const host::Bounds size_;
    const OutputFiles& output_;
    FrameProgress* progress_;
    const std::optional<host::PixelDepth> writtenDepth_;
    const image_files::WriteSettings& settings_;
    const int threads_;
    int lastOfRun_ = 0;
    std::size_t frameBytes_ = 0;
    std::vector<int> written_;
    // The input file whose placement each rendered frame's file takes, until a worker writes it.
    std::mutex placementsMutex_;
    std::map<int, std::filesystem::path> placedLike_;
};

// The effect's instance in `context` with the command line's settings applied, as `settings`
// says. The defaults were tried when the plug-in was found; the values set here are tried too,
// away from this process, before an instance here meets them.
std::unique_ptr<host::Instance> configuredInstance(Session& session, const CatalogEntry& entry,
                                                   const std::string& context,
                                                   const RenderOptions& options,
                                                   std::vector<ParameterSetting>& settings)
{
    if (!options.settings.empty()) {
        session.catalog().tryPrepared(options.plugin, entry, context, [&](host::Instance& tried) {
            applySettings(tried, options.settings);
        });
    }
    auto instance = entry.plugin->createInstance(context);
    settings = applySettings(*instance, options.settings);
    return instance;
}

void sayStalePartialsRemoved(const OutputFiles& output, const FrameRange& frames)
{
    for (const RemovedPartial& removed : removeStalePartials(outputsOf(output, frames))) {
        std::cout << "Removed " << removed.path.string() << ", a partial file " << removed.why
                  << '\n';
    }
}

}  // namespace

RenderedFiles renderJob(Session& session, const RenderOptions& options, FrameProgress* progress)
{
    // What the command line says is checked before any file is opened.
    const CatalogEntry& entry = session.catalog().find(options.plugin);
    // Sizes are checked against the device's images too when the effect renders on it.
    std::optional<image_files::DeviceImageLimit> deviceLimit;
    if (const host::ComputeContext* compute = session.host().compute();
        compute != nullptr && entry.plugin->rendersWithOpenCL()) {
        deviceLimit.emplace(compute->info());
    }
    const Inputs given = inputsGiven(options);
    const std::string context = contextFor(entry, given);
    const host::Bounds size = generatorSize(entry, given, options.size);
    std::optional<FrameRange> framesGiven;
    if (!options.frames.empty()) framesGiven = parseFrameRange(options.frames);
    std::vector<ParameterSetting> settings;
    auto instance = configuredInstance(session, entry, context, options, settings);

    // The inputs' first frames are read here, one file at a time: each may use every worker's
    // core, until the pipeline shares them out among the frames in flight.
    image_files::useCoresForFiles(options.threads.value_or(usableCores()));
    std::vector<ClipInput> inputs =
        openInputs(options, given, framesGiven ? std::optional(framesGiven->first) : std::nullopt);
    const std::optional<FrameRange> span = sequenceSpan(inputs, !framesGiven);
    const FrameRange frames = framesGiven.value_or(span.value_or(FrameRange{0, 0}));
    const OutputFiles output(options.output);
    checkOutput(output, inputs, frames, framesGiven.has_value() || span.has_value());
    requireFrames(inputs, frames);

    if (context == kOfxImageEffectContextTransition) {
        driveTransition(*instance, settings, span.value_or(frames));
    }
    const host::PixelDepth depth = renderDepth(inputs, options.depth);
    connectInputs(*instance, inputs, size, depth, frames.first);
    noteFramesNeededMissing(*instance, inputs, frames, entry.shortName);
    session.announceDevice(entry);
    const auto writtenDepth = depthToWrite(*instance, entry, options.depth);
    sayStalePartialsRemoved(output, frames);
    const image_files::WriteSettings written =
        writeSettingsFor(inputs, output, options, writtenDepth.value_or(depth));
    const host::PixelDepth fileDepth = written.fileDepth.value_or(writtenDepth.value_or(depth));
    if (options.manifest || options.replace) {
        recordRun(manifestOf(output.name()), describeRun(entry, options, fileDepth, written),
                  framesOf(frames), options.replace);
    }
    RenderedFiles files;
    const std::vector<FrameRange> runs =
        framesToRender(inputs, size, frames, output, options, fileDepth, files.kept);
    JobFrames jobFrames(std::move(instance), std::move(inputs), size, output, options, progress,
                        writtenDepth, written);
    files.written = jobFrames.renderAll(runs);
    return files;
}

}  // namespace vekt::front
