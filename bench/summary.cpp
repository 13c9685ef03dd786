/*
 * Turns the figures collected by a benchmark run into a Markdown report and judges them against
 * fixed targets. printSummary is the way in: it writes a heading with the machine, the device and
 * the date, then passes the same constant Results to one table printer after another. The target
 * functions follow, each giving its findings as a Verdict, and printVerdict alone words the
 * outcome. Times stay in seconds until they become text, so ratios and targets work on unrounded
 * medians. The benchmarks must have filled Results beforehand, since nothing is measured here.
 */
#include "bench/summary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "host/host.h"

namespace vekt::bench {

namespace {

// Formats with a fixed number of decimals, so 12.345 with one decimal gives "12.3". The helpers
// below all build on it, which keeps the rounding of the report in one place. Text longer than the
// buffer would be cut by snprintf, not overrun it.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes seconds and gives the number without its unit. Below 10 ms a second decimal is kept,
// because one would hide differences between fast effects: 0.0042 s gives "4.20" and 0.0167 s
// gives "16.7".
std::string milliseconds(double seconds)
{
    return fixed(seconds * 1e3, seconds < 0.01 ? 2 : 1);
}

std::string percent(double fraction)
{
    // The fraction covers the whole width of the spread, and the ± sign wants the half on either
    // side, hence 50 and not 100: a relative spread of 0.08 prints as "±4%".
    return "±" + fixed(fraction * 50.0, 0) + "%";
}

std::string ratio(double value)
{
    return fixed(value, 2) + "×";
}

std::string processorName()
{
    // Linux lists the processor here once per logical core, and the first entry is enough. Where
    // the file cannot be opened, getline fails at once and the fallback name is returned.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind with position 0 tests only the start of the line, so it works as a prefix test
        // without searching the rest. The 2 steps over the colon and the space after it.
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown processor";
}

std::string today()
{
    // The date is in UTC, so near midnight it can differ from the local one.
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
    return text;
}

std::string deviceName()
{
    // A host is made just to ask for its device and is gone when the function returns. A host
    // without a compute device yields a plain phrase, so the heading reads properly on a CPU-only
    // machine too.
    host::Host host;
    return host.compute() != nullptr
               ? host.compute()->deviceName() + " (" + host.compute()->platformName() + ")"
               : "no OpenCL device";
}

bool sameFormat(const FrameFormat& a, const FrameFormat& b)
{
    // Width, height and depth together identify a row of figures; the same size at another depth
    // is a different format and gets its own table.
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

// How many times slower the effect is than the plain image copy timed in the same run: 5 ms
// against 4 ms is 1.25. The tables and ceilingTarget share this function, so the printed ratio and
// the judged one cannot drift apart.
double ceilingRatio(const EffectFigures& f)
{
    return f.effectTimes.median() / f.ceilingTimes.median();
}

// The figure of `effect` at `format`, if measured.
const EffectFigures* find(const Results& results, const std::string& effect,
                          const FrameFormat& format)
{
    for (const EffectFigures& f : results.effects) {
        if (f.effect->name == effect && sameFormat(f.format, format)) return &f;
    }
    return nullptr;
}

// Takes its values by copy because it sorts them. With an even count the upper of the two middle
// values is returned, not their mean: {1, 2, 3, 4} gives 3. An empty list gives 0.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void printEffectTables(std::ostream& out, const Results& results)
{
    // Collects the distinct formats in the order in which they first appear, so the tables follow
    // the order of the measurements. Every format here comes from at least one effect, which also
    // means the reference lists below are never empty.
    std::vector<FrameFormat> formats;
    for (const EffectFigures& f : results.effects) {
        if (std::none_of(formats.begin(), formats.end(),
                         [&](const FrameFormat& g) { return sameFormat(f.format, g); })) {
            formats.push_back(f.format);
        }
    }
    for (const FrameFormat& format : formats) {
        out << "\n#### " << format.label() << "\n\n"
            << "| effect | ms/frame | spread | MPix/s | GB/s | × ceiling | × memory | × C++ |\n"
            << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
        std::vector<double> ceilings, memories;
        for (const EffectFigures& f : results.effects) {
            if (!sameFormat(f.format, format)) continue;
            // Medians are in seconds and the rates divide by them directly: 8.2944 megapixels in
            // 0.004 s prints as 2074 MPix/s. GB here means 1e9 bytes. An effect without C++ times
            // leaves its last cell empty but keeps the column, so the table stays aligned.
            const double median = f.effectTimes.median();
            ceilings.push_back(f.ceilingTimes.median());
            memories.push_back(f.memoryTimes.median());
            out << "| " << f.effect->name << " | " << milliseconds(median) << " | "
                << percent(f.effectTimes.relativeSpread()) << " | "
                << fixed(format.megapixels() / median, 0) << " | "
                << fixed(static_cast<double>(f.effectiveBytes) / median / 1e9, 1) << " | "
                << ratio(ceilingRatio(f)) << " | " << ratio(median / f.memoryTimes.median())
                << " | " << (f.cpuTimes.empty() ? "" : ratio(median / f.cpuTimes.median()))
                << " |\n";
        }
        // The references were timed again for each effect, so their rows show the middle one of
        // those medians. The ratios above use each effect's own reference, and dividing a row's
        // time by the ceiling row need not give exactly its × ceiling cell.
        const double ceiling = medianOf(ceilings);
        const double memory = medianOf(memories);
        // A copy reads one frame and writes one, so the bytes count twice: a frame of 100 MB
        // copied in 10 ms is 20 GB/s. That makes the rate comparable with the effects' rows, which
        // count images read and written.
        out << "| *image-path ceiling* | " << milliseconds(ceiling) << " | | "
            << fixed(format.megapixels() / ceiling, 0) << " | "
            << fixed(2.0 * static_cast<double>(format.frameBytes()) / ceiling / 1e9, 1)
            << " | | | |\n"
            << "| *memory copy* | " << milliseconds(memory) << " | | "
            << fixed(format.megapixels() / memory, 0) << " | "
            << fixed(2.0 * static_cast<double>(format.frameBytes()) / memory / 1e9, 1)
            << " | | | |\n";
        // A second pass, so that the C++ rows come after the two shared references instead of
        // being mixed with the effects. Their GB/s uses the effect's own byte count, since both
        // process the same images.
        for (const EffectFigures& f : results.effects) {
            if (sameFormat(f.format, format) && !f.cpuTimes.empty()) {
                out << "| *C++ " << f.effect->name << "* | " << milliseconds(f.cpuTimes.median())
                    << " | " << percent(f.cpuTimes.relativeSpread()) << " | "
                    << fixed(format.megapixels() / f.cpuTimes.median(), 0) << " | "
                    << fixed(static_cast<double>(f.effectiveBytes) / f.cpuTimes.median() / 1e9, 1)
                    << " | | | |\n";
            }
        }
    }
}

void printHostCosts(std::ostream& out, const Results& results)
{
    if (results.hostCosts.empty()) return;
    out << "\n### Host-side cost per frame, after the first\n\n"
        << "| effect | host calls per render | plug-in heap allocations per render | frees | "
           "programs built after the first frame |\n"
        << "|---|---:|---:|---:|---:|\n";
    for (const HostCostFigures& f : results.hostCosts) {
        // Adds the programs built in the host cost run to those built in the effect's timed runs
        // at every format, so one late build anywhere shows up. Effects are matched by address,
        // which needs both lists to point at the same EffectCase objects.
        int builds = f.programsBuiltAfterFirstFrame;
        for (const EffectFigures& e : results.effects) {
            if (e.effect == f.effect) builds += e.programsBuiltAfterFirstFrame;
        }
        out << "| " << f.effect->name << " | " << fixed(f.hostCallsPerRender, 0) << " | "
            << fixed(f.allocationsPerRender, 1) << " | " << fixed(f.freesPerRender, 1) << " | "
            << builds << " |\n";
    }
}

void printFirstFrames(std::ostream& out, const Results& results)
{
    if (results.firstFrames.empty()) return;
    out << "\n### First frame on a new host and context, 1920x1080 float (medians of 3 cold "
           "starts)\n\n"
        << "| effect | setup ms | first frame ms | of which upload | of which source and build | "
           "steady frame ms |\n"
        << "|---|---:|---:|---:|---:|---:|\n";
    for (const FirstFrameFigures& f : results.firstFrames) {
        // Source reading and program building are not timed by themselves; they are what remains
        // of the first frame after an upload and an ordinary frame. With 120 ms in all, 10 ms of
        // upload and 5 ms steady, 105 ms are left.
        const double build = f.firstFrameSeconds - f.uploadSeconds - f.steadyFrameSeconds;
        out << "| " << f.effect->name << " | " << milliseconds(f.setupSeconds) << " | "
            << milliseconds(f.firstFrameSeconds) << " | " << milliseconds(f.uploadSeconds) << " | "
            << milliseconds(build) << " | " << milliseconds(f.steadyFrameSeconds) << " |\n";
    }
}

void printImagePaths(std::ostream& out, const Results& results)
{
    if (results.imagePaths.empty()) return;
    out << "\n### The host's image path (one memcpy of the image's bytes is 1×)\n\n"
        << "| transfer | image | ms | GB/s of image | × memcpy |\n|---|---|---:|---:|---:|\n";
    for (const ImagePathFigures& f : results.imagePaths) {
        // The image's bytes count once here, unlike in the effect tables, because a transfer moves
        // the image one way. The ratio compares it with a memcpy timed for the same entry.
        const double median = f.transferTimes.median();
        out << "| " << f.transfer << " | " << f.format.label() << " | " << milliseconds(median)
            << " | " << fixed(static_cast<double>(f.format.frameBytes()) / median / 1e9, 1) << " | "
            << ratio(median / f.memcpyTimes.median()) << " |\n";
    }
}

void printMemoryPaths(std::ostream& out, const Results& results)
{
    if (results.memoryPaths.empty()) return;
    out << "\n### Images in memory, on the plug-in's own device (medians, ms)\n\n"
        << "The frame is the render action as the host sees it; of it, the plug-in's copies to "
           "the device, its wait\n"
        << "for the kernels and its copy back, and the rest (the host handing over its images "
           "in memory, the plug-in's\n"
        << "enqueues). The reference is the OpenCL path's frame plus one plain blocking upload "
           "of each source and one\n"
        << "plain download, timed in the same run.\n\n"
        << "| effect | frame | ms | upload | kernels | download | rest | OpenCL path | plain "
           "up + down | × reference |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const MemoryPathFigures& f : results.memoryPaths) {
        const double frame = f.frameTimes.median();
        const double upload = f.uploadTimes.median();
        const double kernels = f.kernelTimes.median();
        const double download = f.downloadTimes.median();
        // The upload list can be empty, and its median is then not asked for; the upload share of
        // the reference becomes 0.
        const double plainUpload = f.plainUploadTimes.empty() ? 0.0 : f.plainUploadTimes.median();
        // One plain upload for each source and a single download: two sources at 3 ms each and a
        // download of 4 ms make 10 ms.
        const double plain =
            static_cast<double>(f.inputs) * plainUpload + f.plainDownloadTimes.median();
        out << "| " << f.effect->name << " | " << f.format.label() << " | " << milliseconds(frame)
            << " | " << milliseconds(upload) << " | " << milliseconds(kernels) << " | "
            << milliseconds(download) << " | "
            << milliseconds(std::max(0.0, frame - upload - kernels - download)) << " | "
            << milliseconds(f.openCLKernelTimes.median()) << " | " << milliseconds(plain) << " | "
            << ratio(frame / f.referenceSeconds()) << " |\n";
    }
}

void printTimeSliceAndEndToEnd(std::ostream& out, const Results& results)
{
    // The parts of this function are independent: each is printed only if its benchmark left
    // figures, so a filtered or partly skipped run gives a shorter report and not empty sections.
    if (results.timeSlice) {
        const FrameTimes& t = results.timeSlice->frameTimes;
        out << "\n### Time Slice, 1920x1080 byte, CPU\n\n"
            << "Grid render per frame: " << milliseconds(t.median()) << " ms "
            << percent(t.relativeSpread()) << " ("
            << fixed(results.timeSlice->format.megapixels() / t.median(), 0)
            << " MPix/s), including the host's copies of the 16 source images it fetches.\n";
    }
    // The two end-to-end measurements share one heading, so it appears when either is there and
    // each then adds its own paragraph.
    if (results.endToEndProcess || results.endToEndDriver) {
        out << "\n### End to end: 100 frames of 1920x1080 8-bit TIFF through Invert\n\n";
    }
    if (results.endToEndProcess) {
        const EndToEndProcessFigures& p = *results.endToEndProcess;
        out << "vekt-render process: " << fixed(p.wallSeconds, 2) << " s, "
            << fixed(p.frames / p.wallSeconds, 1)
            << " frames/s (start-up, program build, file reading and writing included).\n";
    }
    // Frames per second come from the wall time of the whole run, while the steps are medians of
    // their own. The steps therefore need not add up to the time per frame.
    const auto printDriver = [&out](const EndToEndDriverFigures& d, const char* reading) {
        out << "The same work per frame through the host library, " << reading << ": "
            << fixed(d.frames / d.wallSeconds, 1) << " frames/s; per frame (median): read "
            << milliseconds(d.read.median()) << " ms, upload " << milliseconds(d.upload.median())
            << " ms, kernel " << milliseconds(d.kernel.median()) << " ms, download "
            << milliseconds(d.download.median()) << " ms, write " << milliseconds(d.write.median())
            << " ms.\n";
    };
    if (results.endToEndDriver) {
        printDriver(*results.endToEndDriver, "as vekt-render reads and writes files");
    }
    // This section arrives as finished text and is written out unchanged under its heading.
    if (!results.endToEndPeers.empty()) {
        out << "\n### End to end against the peers: 60 frames of 1920x1080, median seconds of "
               "alternating rounds\n\n"
            << results.endToEndPeers;
    }
}

// What a target function found: each miss with its figure, each case without figures, and whether
// anything was measured at all. The last is needed because an empty list of misses alone cannot
// tell a target that was met from one never tried.
struct Verdict {
    std::string target;
    std::vector<std::string> missed;
    std::vector<std::string> unmeasured;
    bool measuredAny = false;
};

void printVerdict(std::ostream& out, const Verdict& v)
{
    // A single miss decides the state, whatever else passed. A target with some cases measured and
    // none missed counts as met, and the cases without figures are then named after it, so a
    // partial run stays visible.
    const char* state = !v.missed.empty() ? "NOT MET" : (v.measuredAny ? "met" : "not measured");
    out << "- " << v.target << ": **" << state << "**";
    if (!v.missed.empty()) {
        out << " (";
        for (std::size_t i = 0; i < v.missed.size(); ++i) out << (i ? "; " : "") << v.missed[i];
        out << ")";
    }
    if (!v.unmeasured.empty()) {
        out << "; not measured: ";
        for (std::size_t i = 0; i < v.unmeasured.size(); ++i) {
            out << (i ? ", " : "") << v.unmeasured[i];
        }
    }
    out << "\n";
}

// Checks every effect of one kind at 3840x2160 in both depths, each depth on its own. It walks the
// list of known effects and not the results, so an effect that was filtered out or failed is
// reported as unmeasured and does not silently vanish.
Verdict ceilingTarget(const Results& results, EffectKind kind, double limit,
                      const std::string& target)
{
    Verdict v{target, {}, {}, false};
    for (const EffectCase& effect : effectCases()) {
        if (effect.kind != kind) continue;
        for (const host::PixelDepth depth : {host::PixelDepth::Float, host::PixelDepth::Byte}) {
            const FrameFormat format{3840, 2160, depth};
            const EffectFigures* f = find(results, effect.name, format);
            if (f == nullptr) {
                v.unmeasured.push_back(effect.name + " " + depthLabel(depth));
                continue;
            }
            v.measuredAny = true;
            // Reaching the limit exactly still passes. The comparison uses the unrounded ratio, so
            // 1.254 misses a limit of 1.25 although it prints as "1.25×".
            if (ceilingRatio(*f) > limit) {
                v.missed.push_back(effect.name + " " + depthLabel(depth) + " " +
                                   ratio(ceilingRatio(*f)));
            }
        }
    }
    return v;
}

Verdict blurTarget(const Results& results)
{
    Verdict v{"Quick Blur and Sharpen ≤ 3× the plain C++ separable blur at 1920x1080 float",
              {},
              {},
              false};
    for (const EffectCase& effect : effectCases()) {
        if (effect.kind != EffectKind::Blur) continue;
        const EffectFigures* f = find(results, effect.name, {1920, 1080, host::PixelDepth::Float});
        // The comparison needs both times from the same entry; an effect timed without its C++
        // reference counts as unmeasured.
        if (f == nullptr || f->cpuTimes.empty()) {
            v.unmeasured.push_back(effect.name);
            continue;
        }
        v.measuredAny = true;
        const double r = f->effectTimes.median() / f->cpuTimes.median();
        if (r > 3.0) v.missed.push_back(effect.name + " " + ratio(r));
    }
    return v;
}

// Two targets come from one walk over the host costs. Late builds are also looked for in the timed
// runs of every format, so an effect may be named twice there, once alone and once with its
// format.
std::vector<Verdict> hostTargets(const Results& results)
{
    Verdict heap{"no effect allocates on the heap per frame once built", {}, {}, false};
    Verdict builds{"no program built after the first frame on the same context", {}, {}, false};
    for (const HostCostFigures& f : results.hostCosts) {
        heap.measuredAny = builds.measuredAny = true;
        // Any average above zero is a miss, even one allocation in 25 renders; that is 0.04 and
        // prints as "0.0".
        if (f.allocationsPerRender > 0.0) {
            heap.missed.push_back(f.effect->name + " " + fixed(f.allocationsPerRender, 1));
        }
        if (f.programsBuiltAfterFirstFrame > 0) builds.missed.push_back(f.effect->name);
    }
    for (const EffectFigures& f : results.effects) {
        builds.measuredAny = true;
        if (f.programsBuiltAfterFirstFrame > 0) {
            builds.missed.push_back(f.effect->name + " " + f.format.label());
        }
    }
    for (const EffectCase& effect : effectCases()) {
        // Compares addresses, so effectCases must keep handing out the same objects that the
        // figures point to.
        if (std::none_of(results.hostCosts.begin(), results.hostCosts.end(),
                         [&](const HostCostFigures& f) { return f.effect == &effect; })) {
            heap.unmeasured.push_back(effect.name);
        }
    }
    return {heap, builds};
}

Verdict memoryPathTarget(const Results& results)
{
    Verdict v{"images in memory ≤ 1.5× (OpenCL path + plain upload and download)", {}, {}, false};
    for (const MemoryPathFigures& f : results.memoryPaths) {
        v.measuredAny = true;
        // The reference time comes from the figures themselves, and both sides belong to the same
        // effect and format. A run without memory path figures leaves the verdict at "not
        // measured".
        const double r = f.frameTimes.median() / f.referenceSeconds();
        if (r > 1.5) v.missed.push_back(f.effect->name + " " + f.format.label() + " " + ratio(r));
    }
    return v;
}

Verdict endToEndTarget(const Results& results)
{
    Verdict v{"end to end, upload plus download take less time than the kernels", {}, {}, false};
    if (!results.endToEndDriver) {
        v.unmeasured.push_back("the end-to-end run");
        return v;
    }
    const EndToEndDriverFigures& d = *results.endToEndDriver;
    v.measuredAny = true;
    const double transfers = d.upload.median() + d.download.median();
    // The target asks for less time than the kernels, so an equal time already counts as a miss.
    // Upload and download medians are added first: 3 ms and 2 ms against a 5 ms kernel fail.
    if (transfers >= d.kernel.median()) {
        v.missed.push_back("upload + download " + milliseconds(transfers) + " ms against kernel " +
                           milliseconds(d.kernel.median()) + " ms");
    }
    return v;
}

}  // namespace

void printSummary(std::ostream& out, const Results& results)
{
    out << "\n## Vekt benchmark summary\n\n"
        << processorName() << ", " << std::thread::hardware_concurrency()
        << " cores; OpenCL device " << deviceName() << "; " << today() << ".\n\n"
        << "Effect times run from the render action to the queue finishing: the median of the "
           "frames after the first,\n"
        << "with the spread of the middle 80% of frames. GB/s counts the clip images read and "
           "written. The references run\n"
        << "in the same frames: the image-path ceiling (a read_imagef/write_imagef copy on the "
           "same images, queue and\n"
        << "device), the memory copy (a multithreaded copy of the frame's bytes, read plus "
           "written) and, for four\n"
        << "effects, plain multithreaded C++ of the same maths on the same pixels.\n";
    // The order of these calls is the order of the report. A printer whose figures are missing
    // writes nothing, heading included, so none of the calls needs a condition here.
    printEffectTables(out, results);
    printHostCosts(out, results);
    printFirstFrames(out, results);
    printImagePaths(out, results);
    printMemoryPaths(out, results);
    printTimeSliceAndEndToEnd(out, results);

    out << "\n### Targets\n\n";
    const char* pointWise =
        "point-wise effects ≤ 1.25× the image-path ceiling at 3840x2160 float and byte";
    const char* regional =
        "Pixelate and the wipes ≤ 2× the image-path ceiling at 3840x2160 float and byte";
    // The limit is passed as a number and written again in the text of the target, so the two must
    // be changed together. The same holds for the limits inside the other target functions.
    printVerdict(out, ceilingTarget(results, EffectKind::PointWise, 1.25, pointWise));
    printVerdict(out, ceilingTarget(results, EffectKind::Regional, 2.0, regional));
    printVerdict(out, blurTarget(results));
    for (const Verdict& v : hostTargets(results)) printVerdict(out, v);
    printVerdict(out, endToEndTarget(results));
    printVerdict(out, memoryPathTarget(results));
    // Benchmarks leave a note when they are skipped or fail, which explains here why figures are
    // absent above.
    if (!results.notes.empty()) {
        out << "\n### Not measured\n\n";
        for (const std::string& note : results.notes) out << "- " << note << "\n";
    }
}

}  // namespace vekt::bench
