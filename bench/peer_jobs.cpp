/*
 * Times vekt-render against ffmpeg, oiiotool and ImageMagick as whole processes working on the
 * same image sequences, and gathers the figures in a Markdown table. PeerInputs writes the
 * sequences into a temporary folder, PeerCommands turns each job into one command line per program
 * found on PATH, and timeJob runs those in rounds and writes a row of medians. Worker scaling,
 * peak memory and single-frame times follow as lines under the table. The commands hold paths into
 * the PeerInputs folder, so that object has to live until the last run ends. The finished text
 * goes to results().endToEndPeers.
 */
#include "bench/peer_jobs.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/effect_rig.h"
#include "bench/results.h"
#include "front/worker_threads.h"
#include "image_files/image_files.h"
#include "tests/support/quiet_child.h"

namespace vekt::bench {

namespace {

// The length of the "a" and "b" sequences. The wipe's duration in effectJobs, the heading in
// timeWorkersAndMemory and the registered benchmark name spell out figures that follow from 60, so
// they have to change along with it.
constexpr int kFrames = 60;
// Two rounds, or VEKT_BENCH_PEER_ROUNDS: the slowest peers take minutes a round.
int rounds()
{
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all fall back to two
    // rounds, while "5" gives five.
    const char* given = std::getenv("VEKT_BENCH_PEER_ROUNDS");
    return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : 2;
}

constexpr const char* kGnuTime = "/usr/bin/time";

// The defaults describe a program that never started: status -1, which no caller can take for
// success. The peak stays 0 when GNU time is not installed.
struct Run {
    double seconds = 0.0;
    long peakKilobytes = 0;
    int status = -1;
};

// Runs the program with its output thrown away, as a user would from a shell. A child started
// from this process inherits its peak memory as a floor of its own across exec, so the peak is
// taken by GNU time, which forks the program from its own small process.
Run run(std::vector<std::string> arguments)
{
    // The process id keeps two benchmarks running at once from sharing the file. Within one
    // process a single name is enough, because run waits for each child before it returns.
    const std::filesystem::path peakFile =
        std::filesystem::temp_directory_path() / ("vekt-bench-peak-" + std::to_string(getpid()));
    const bool timed = access(kGnuTime, X_OK) == 0;
    if (timed) {
        // The format %M is the peak resident size in kilobytes. Without -q, GNU time would put a
        // line about a failing exit status into the same file ahead of the number, and the read
        // below would find text. The wrapper's own start-up falls within the measured seconds.
        arguments.insert(arguments.begin(), {kGnuTime, "-q", "-f", "%M", "-o", peakFile.string()});
    }
    Run result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = testing::startQuietly(std::move(arguments));
    if (child < 0) return result;
    const int status = testing::exitStatusOf(child);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (timed) {
        std::ifstream peak(peakFile);
        peak >> result.peakKilobytes;
        // The error_code form keeps a failed removal from throwing and losing a good measurement.
        std::error_code ignored;
        std::filesystem::remove(peakFile, ignored);
    }
    result.status = status;
    return result;
}

// The program's path on PATH, if any.
std::optional<std::string> program(const std::string& name)
{
    // The first match wins, as in a shell. An unset PATH reads as an empty stream, so the loop
    // never runs and the result is empty. An empty entry yields the bare name, which is looked up
    // in the current folder.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// Sorts its own copy, so callers keep their order. An even count averages the middle pair: 1, 2, 4
// and 10 give 3, and the default two rounds give their mean. No values give NaN, which seconds and
// ratio print as an empty cell.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? NAN : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A picture with smooth gradients and a little grain, so that it compresses as footage does,
// not as noise or flat colour.
host::Image pictureFrame(int width, int height, int frame, host::PixelDepth depth)
{
    host::Image picture(host::PixelDepth::Float, {0, 0, width, height});
    auto* values = reinterpret_cast<float*>(picture.data());
    // The state of an xorshift generator, which must not start at zero because it would then stay
    // zero. Adding the frame number gives each frame its own grain, the same on every run.
    std::uint32_t grain = 2463534242u + static_cast<std::uint32_t>(frame);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            // The low eight bits scale to 0 to 0.03 and are added alike to red, green and blue, so
            // the grain is grey. With it red stays within 0.1 to 0.93 and green and blue within
            // 0.2 to 0.83, so conversion to bytes clips nothing.
            const float fine = static_cast<float>(grain & 0xFF) / 255.0f * 0.03f;
            // The pattern slides seven pixels a frame, so successive frames differ by more than
            // grain.
            const float u = static_cast<float>(x + 7 * frame) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            float* p = values + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = 0.5f + 0.4f * std::sin(6.2832f * u) * v + fine;
            p[1] = 0.2f + 0.6f * v * v + fine;
            p[2] = 0.5f + 0.3f * std::cos(9.0f * u * v) + fine;
            // Opaque everywhere, which is the condition for PeerInputs to write its files without
            // an alpha channel.
            p[3] = 1.0f;
        }
    }
    return host::convert(picture, depth);
}

// Owns the temporary folder with every input sequence and every program's output. The constructor
// returns only when all inputs are on disk, and the destructor removes the whole folder, outputs
// included.
class PeerInputs {
public:
    PeerInputs()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vekt-bench-peers-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        folder_ = pattern;
        image_files::WriteSettings rgb;
        rgb.dropOpaqueAlpha = true;
        front::WorkerThreads writers(front::usableCores());
        std::vector<std::future<image_files::WrittenImage>> done;
        // Files are numbered from 1, which the "1-60" ranges and ffmpeg's -start_number 1 both
        // rely on. Each task makes its own pictures, so only the frames being worked on are in
        // memory.
        for (int frame = 1; frame <= kFrames; ++frame) {
            done.push_back(writers.run([this, frame, rgb] {
                const host::Image byte = pictureFrame(1920, 1080, frame, host::PixelDepth::Byte);
                image_files::writeImage(file("a", frame, "png"), byte, rgb);
                // The second side of the wipe: file 1 holds picture 999 and file 60 holds picture
                // 940, so no frame matches its partner in "a" and the pattern moves the other way.
                image_files::writeImage(
                    file("b", frame, "png"),
                    pictureFrame(1920, 1080, 1000 - frame, host::PixelDepth::Byte), rgb);
                // Converted from the byte picture rather than made afresh, so the EXR and PNG jobs
                // work on the same 8-bit levels.
                return image_files::writeImage(file("a", frame, "exr"),
                                               host::convert(byte, host::PixelDepth::Half), rgb);
            }));
        }
        for (int frame = 1; frame <= kLargeFrames; ++frame) {
            done.push_back(writers.run([this, frame, rgb] {
                return image_files::writeImage(
                    file("large", frame, "png"),
                    pictureFrame(3840, 2160, frame, host::PixelDepth::Byte), rgb);
            }));
        }
        // Waits for every file, so no writing overlaps the timed runs. A failed write is rethrown
        // here and reaches the handler in measurePeers.
        for (auto& written : done) written.get();
    }
    // A copy would share the folder, and whichever object went first would delete it under the
    // other.
    PeerInputs(const PeerInputs&) = delete;
    PeerInputs& operator=(const PeerInputs&) = delete;
    ~PeerInputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A 3840x2160 frame has four times the pixels of a 1920x1080 one, so these 20 carry as many as
    // 80 of the smaller frames.
    static constexpr int kLargeFrames = 20;

    std::string file(const std::string& stem, int frame, const std::string& extension) const
    {
        char name[64];
        // Frame 7 of "a" becomes a.0007.png, the name that the patterns from hashes and printf
        // expand to. The buffer suits short stems; a longer name would be cut off.
        std::snprintf(name, sizeof name, "%s.%04d.%s", stem.c_str(), frame, extension.c_str());
        return (folder_ / name).string();
    }
    // "a.####.png" for vekt-render; "a.%04d.png" for ffmpeg and oiiotool, to which each "#"
    // stands for four digits.
    std::string hashes(const std::string& stem, const std::string& extension) const
    {
        return (folder_ / (stem + ".####." + extension)).string();
    }
    std::string printf(const std::string& stem, const std::string& extension) const
    {
        return (folder_ / (stem + ".%04d." + extension)).string();
    }
    // Every file of a sequence, for ImageMagick.
    std::vector<std::string> all(const std::string& stem, const std::string& extension) const
    {
        // Counts to kFrames, so it fits "a" and "b" but not "large", which has only kLargeFrames
        // files.
        std::vector<std::string> files;
        for (int frame = 1; frame <= kFrames; ++frame)
            files.push_back(file(stem, frame, extension));
        return files;
    }
    // An empty folder for one program's output.
    std::string output(const std::string& name) const
    {
        // The folder is emptied when a command line is built, before any clock starts. The
        // commands from jobsFor are all built ahead of the first run and share one folder per
        // program, so later jobs and rounds write over earlier files.
        const std::filesystem::path out = folder_ / ("out-" + name);
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        std::filesystem::create_directory(out);
        return out.string();
    }

private:
    std::filesystem::path folder_;
};

// Looks each program up on PATH as the object is created. An empty entry makes PeerCommands return
// no command, and that program's column then stays blank.
struct Peers {
    std::optional<std::string> ffmpeg = program("ffmpeg");
    std::optional<std::string> oiiotool = program("oiiotool");
    // ImageMagick 7's single program, else 6's mogrify, which writes each file into -path.
    std::optional<std::string> magick = program("magick");
    std::optional<std::string> mogrify = program("mogrify-im6.q16");
};

using Command = std::vector<std::string>;

// An empty optional means either that the machine lacks the program or that it has no counterpart
// to the effect; timeJob treats both alike and adds no note.
struct PeerJob {
    std::string name;
    Command vekt;
    std::optional<Command> ffmpeg, oiiotool, magick;
};

Command joined(Command head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The command line of one job for each program, the same frames in and out; none for a peer
// this machine lacks.
class PeerCommands {
public:
    // Keeps references only, so both arguments must outlive this object. The commands it returns
    // are plain strings and do not depend on it.
    PeerCommands(const PeerInputs& in, const Peers& peers) : in_(in), peers_(peers) {}

    Command vekt(const std::string& effect, const std::vector<std::string>& arguments,
                 const std::string& extension) const
    {
        return joined({VEKT_BENCH_RENDER_PROGRAM, "render", effect, "--plugin-path",
                       VEKT_BENCH_BUNDLE_DIR, "-o", in_.output("vekt") + "/out.####." + extension,
                       "--frames", frames()},
                      arguments);
    }
    std::optional<Command> ffmpeg(const std::vector<std::string>& filter,
                                  const std::string& extension,
                                  const std::vector<std::string>& inputs) const
    {
        if (!peers_.ffmpeg) return std::nullopt;
        // -nostdin keeps ffmpeg from reading the terminal, and -y lets it replace the previous
        // round's files without asking.
        Command command = {*peers_.ffmpeg, "-nostdin", "-y", "-loglevel", "error"};
        for (const std::string& input : inputs) {
            // ffmpeg applies options to the next file on the line, so the start number is given
            // before each input and once more before the output, where it numbers the written
            // files. The filter arguments are output options and have to follow the last input.
            command.insert(command.end(), {"-start_number", "1", "-i", input});
        }
        command = joined(command, filter);
        return joined(command, {"-frames:v", std::to_string(kFrames), "-start_number", "1",
                                in_.output("ffmpeg") + "/out.%04d." + extension});
    }
    std::optional<Command> ffmpegBars() const
    {
        // The bars come from ffmpeg's own generator, which has no end of its own; -frames:v is
        // what stops it.
        if (!peers_.ffmpeg) return std::nullopt;
        return Command{*peers_.ffmpeg,
                       "-nostdin",
                       "-y",
                       "-loglevel",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "smptehdbars=size=1920x1080:rate=25",
                       "-frames:v",
                       std::to_string(kFrames),
                       "-start_number",
                       "1",
                       in_.output("ffmpeg") + "/out.%04d.png"};
    }
    std::optional<Command> oiiotool(const std::vector<std::string>& operations,
                                    const std::string& input, const std::string& extension) const
    {
        if (!peers_.oiiotool) return std::nullopt;
        // oiiotool works through its arguments in order, so the input comes before the operations
        // and -o comes last. The --frames range expands %04d in both file names.
        return joined(joined({*peers_.oiiotool, "--frames", frames(), input}, operations),
                      {"-o", in_.output("oiiotool") + "/out.%04d." + extension});
    }
    std::optional<Command> magick(const std::vector<std::string>& operations,
                                  const std::string& stem, const std::string& extension) const
    {
        Command command;
        if (peers_.magick) {
            command = {*peers_.magick, "mogrify"};
        } else if (peers_.mogrify) {
            command = {*peers_.mogrify};
        } else {
            return std::nullopt;
        }
        // Without -path, mogrify would write its results over the input files, which every later
        // run still reads. The output keeps the format of the input, so one extension serves for
        // both.
        command = joined(joined(command, {"-path", in_.output("magick")}), operations);
        return joined(command, in_.all(stem, extension));
    }

private:
    static std::string frames() { return "1-" + std::to_string(kFrames); }

    const PeerInputs& in_;
    const Peers& peers_;
};

// Invert, and reading and writing alone, on PNG and on half EXR.
std::vector<PeerJob> fileJobs(const PeerInputs& in, const PeerCommands& commandOf)
{
    const std::string png = in.hashes("a", "png");
    const std::string exr = in.hashes("a", "exr");
    const std::string pngForOiiotool = in.printf("a", "png");
    const std::string exrForOiiotool = in.printf("a", "exr");
    std::vector<PeerJob> jobs;
    jobs.push_back({"Invert, 8-bit PNG", commandOf.vekt("Invert", {"-i", png}, "png"),
                    commandOf.ffmpeg({"-vf", "negate"}, "png", {in.printf("a", "png")}),
                    commandOf.oiiotool({"--invert"}, pngForOiiotool, "png"),
                    commandOf.magick({"-negate"}, "a", "png")});
    // The render command always names an effect, so vekt-render runs Invert with a blend of 0
    // here, while the peers are given no operation at all.
    jobs.push_back({"read + write only, 8-bit PNG",
                    commandOf.vekt("Invert", {"-i", png, "--set", "BlendAmount=0"}, "png"),
                    commandOf.ffmpeg({}, "png", {in.printf("a", "png")}),
                    commandOf.oiiotool({}, pngForOiiotool, "png"),
                    commandOf.magick({}, "a", "png")});
    // ffmpeg writes EXR as vekt-render does, half with zip over 16 rows; its default, float
    // uncompressed, is four times the bytes and no compression work.
    jobs.push_back({"Invert, half EXR", commandOf.vekt("Invert", {"-i", exr}, "exr"),
                    commandOf.ffmpeg({"-vf", "negate", "-pix_fmt", "gbrpf32le", "-compression",
                                      "zip16", "-format", "half"},
                                     "exr", {in.printf("a", "exr")}),
                    commandOf.oiiotool({"--invert"}, exrForOiiotool, "exr"),
                    commandOf.magick({"-negate"}, "a", "exr")});
    jobs.push_back(
        {"read + write only, half EXR",
         commandOf.vekt("Invert", {"-i", exr, "--set", "BlendAmount=0"}, "exr"),
         commandOf.ffmpeg({"-pix_fmt", "gbrpf32le", "-compression", "zip16", "-format", "half"},
                          "exr", {in.printf("a", "exr")}),
         commandOf.oiiotool({}, exrForOiiotool, "exr"), commandOf.magick({}, "a", "exr")});
    return jobs;
}

// Effects each peer has its own of: a blur, a pixelation, bars, a wipe.
std::vector<PeerJob> effectJobs(const PeerInputs& in, const PeerCommands& commandOf)
{
    const std::string png = in.hashes("a", "png");
    const std::string exr = in.hashes("a", "exr");
    std::vector<PeerJob> jobs;
    // A sigma of 2 cut off at three sigmas has a radius of 6. ImageMagick's 6x2 states radius and
    // sigma, and oiiotool's 13x13 is the matching width, 2 x 6 + 1. Quick Blur is given no
    // settings and runs at its defaults.
    jobs.push_back({"Quick Blur / gblur, half EXR", commandOf.vekt("QuickBlur", {"-i", exr}, "exr"),
                    commandOf.ffmpeg({"-vf", "gblur=sigma=2", "-pix_fmt", "gbrpf32le",
                                      "-compression", "zip16", "-format", "half"},
                                     "exr", {in.printf("a", "exr")}),
                    commandOf.oiiotool({"--blur", "13x13"}, in.printf("a", "exr"), "exr"),
                    commandOf.magick({"-gaussian-blur", "6x2"}, "a", "exr")});
    // Blocks of 16 pixels make 1920 / 16 = 120 columns and 1080 / 16 = 67.5 rows, rounded up to
    // 68. Programs without a pixelation of their own shrink to 120x68 and enlarge again, so their
    // blocks are slightly under 16 pixels high.
    jobs.push_back(
        {"Pixelate / pixelize, PNG", commandOf.vekt("Pixelate", {"-i", png}, "png"),
         commandOf.ffmpeg({"-vf", "pixelize=w=16:h=16"}, "png", {in.printf("a", "png")}),
         commandOf.oiiotool({"--resize:filter=box", "120x68", "--resize:filter=box", "1920x1080"},
                            in.printf("a", "png"), "png"),
         commandOf.magick({"-scale", "120x68", "-scale", "1920x1080"}, "a", "png")});
    jobs.push_back(
        {"Test Pattern / smptehdbars, PNG",
         commandOf.vekt("TestPattern", {"--size", "1920x1080", "--set", "Type=SMPTE Bars (NTSC)"},
                        "png"),
         commandOf.ffmpegBars(), std::nullopt, std::nullopt});
    // ffmpeg reads image sequences at 25 frames a second by default, so the 60th frame stands at
    // 59 / 25 = 2.36 s and the wipe runs from the first frame to the last.
    jobs.push_back(
        {"Linear Wipe / xfade wipeleft, PNG",
         commandOf.vekt("LinearWipe", {"--from", png, "--to", in.hashes("b", "png")}, "png"),
         commandOf.ffmpeg({"-filter_complex", "xfade=transition=wipeleft:duration=2.36:offset=0"},
                          "png", {in.printf("a", "png"), in.printf("b", "png")}),
         std::nullopt, std::nullopt});
    return jobs;
}

std::vector<PeerJob> jobsFor(const PeerInputs& in, const Peers& peers)
{
    const PeerCommands commands(in, peers);
    std::vector<PeerJob> jobs = fileJobs(in, commands);
    for (PeerJob& job : effectJobs(in, commands)) jobs.push_back(std::move(job));
    return jobs;
}

std::string seconds(double value)
{
    return std::isnan(value)
               ? ""
               : (std::ostringstream() << std::fixed << std::setprecision(2) << value).str();
}

// Below 1 means vekt-render took less time: 3 s against 4 s prints 0.75×. If either side has no
// median the cell is empty.
std::string ratio(double vekt, double peer)
{
    if (std::isnan(peer) || std::isnan(vekt)) return "";
    return (std::ostringstream() << std::fixed << std::setprecision(2) << vekt / peer << "×").str();
}

// One row of the table: each program's median time over the rounds, and vekt-render's ratios.
void timeJob(const PeerJob& job, std::ostream& table)
{
    // Slot 0 is vekt-render, then ffmpeg, oiiotool and ImageMagick. The names below and the table
    // header in measurePeers follow the same order.
    std::vector<double> times[4];
    const std::optional<Command>* peerCommands[3] = {&job.ffmpeg, &job.oiiotool, &job.magick};
    const Command* commands[4] = {&job.vekt, nullptr, nullptr, nullptr};
    for (int peer = 0; peer < 3; ++peer) {
        if (peerCommands[peer]->has_value()) commands[peer + 1] = &**peerCommands[peer];
    }
    for (int round = 0; round < rounds(); ++round) {
        // The programs take turns within a round, so a machine that slows down or warms up over
        // time affects all of them and not just the last.
        for (int who = 0; who < 4; ++who) {
            if (commands[who] == nullptr) continue;
            const Run result = run(*commands[who]);
            // A failed run often ends early and would pass for a fast one, so only a zero exit
            // status counts.
            if (result.status == 0) times[who].push_back(result.seconds);
        }
    }
    // A program that failed every round leaves its column empty: say so.
    const char* names[4] = {"vekt-render", "ffmpeg", "oiiotool", "ImageMagick"};
    for (int who = 0; who < 4; ++who) {
        // A program with no command was never asked to run, so its blank column needs no note.
        if (commands[who] == nullptr || !times[who].empty()) continue;
        results().notes.push_back(std::string(names[who]) + " failed every round of " + job.name);
    }
    const double m[4] = {median(times[0]), median(times[1]), median(times[2]), median(times[3])};
    table << "| " << job.name << " | " << seconds(m[0]) << " | " << seconds(m[1]) << " | "
          << seconds(m[2]) << " | " << seconds(m[3]) << " | " << ratio(m[0], m[1]) << " | "
          << ratio(m[0], m[2]) << " | " << ratio(m[0], m[3]) << " |\n";
}

// Builds an Invert command over the first frames of a PNG sequence and empties vekt-render's
// output folder as it does so. An empty thread count leaves the option out, and vekt-render then
// picks its own.
Command invert(const PeerInputs& inputs, const std::string& source, int frames,
               const std::string& threads)
{
    Command command = {VEKT_BENCH_RENDER_PROGRAM,
                       "render",
                       "Invert",
                       "--plugin-path",
                       VEKT_BENCH_BUNDLE_DIR,
                       "-i",
                       source,
                       "-o",
                       inputs.output("vekt") + "/out.####.png",
                       "--frames",
                       "1-" + std::to_string(frames)};
    if (!threads.empty()) command.insert(command.end(), {"--threads", threads});
    return command;
}

// Throughput by workers, and peak memory, on the first job.
void timeWorkersAndMemory(const PeerInputs& inputs, std::ostream& table)
{
    const std::string png = inputs.hashes("a", "png");
    const int cores = front::usableCores();
    std::vector<std::string> counts = {"1", "2", "4", std::to_string(cores)};
    // Keys are text and sort as text, "16" before "2", so the printing loop walks counts instead
    // of the map to keep the order rising.
    std::map<std::string, std::vector<double>> byWorkers;
    for (int round = 0; round < rounds(); ++round) {
        for (const std::string& count : counts)
            byWorkers[count].push_back(run(invert(inputs, png, kFrames, count)).seconds);
    }
    table << "\nInvert over 60 PNG frames of 1920x1080 by --threads (median s, frames/s):";
    for (const std::string& count : counts) {
        const double m = median(byWorkers[count]);
        // The helper for seconds also formats the frame rate to two decimals: a median of 2.5 s
        // prints 60 / 2.5 = 24.00 fps.
        table << " " << count << ": " << seconds(m) << " s, " << seconds(kFrames / m) << " fps;";
    }
    // Peak memory comes from a single run of each size, not a median, and is cut to whole
    // megabytes: 512000 kilobytes print as 500.
    const Run hd = run(invert(inputs, png, kFrames, ""));
    const Run uhd =
        run(invert(inputs, inputs.hashes("large", "png"), PeerInputs::kLargeFrames, ""));
    table << "\nPeak memory (all cores; 0 without GNU time): 1920x1080 " << hd.peakKilobytes / 1024
          << " MB, 3840x2160 " << uhd.peakKilobytes / 1024 << " MB.";
}

// One frame, and list, against ffmpeg's one frame.
void timeOneFrame(const PeerInputs& inputs, const Peers& peers, std::ostream& table)
{
    const std::string png = inputs.hashes("a", "png");
    std::vector<double> one, list, ffmpegOne;
    for (int round = 0; round < rounds(); ++round) {
        one.push_back(run(invert(inputs, png, 1, "")).seconds);
        list.push_back(
            run({VEKT_BENCH_RENDER_PROGRAM, "list", "--plugin-path", VEKT_BENCH_BUNDLE_DIR})
                .seconds);
        // Without ffmpeg the list stays empty, its median is NaN, and the time and both ratios
        // below print as nothing.
        if (peers.ffmpeg) {
            ffmpegOne.push_back(run({*peers.ffmpeg, "-nostdin", "-y", "-loglevel", "error", "-i",
                                     inputs.file("a", 1, "png"), "-vf", "negate",
                                     inputs.output("ffmpeg") + "/one.png"})
                                    .seconds);
        }
    }
    table << "\nOne frame: vekt-render " << seconds(median(one)) << " s, list "
          << seconds(median(list)) << " s, ffmpeg " << seconds(median(ffmpegOne)) << " s ("
          << ratio(median(one), median(ffmpegOne)) << ", " << ratio(median(list), median(ffmpegOne))
          << ").\n";
}

void measurePeers(benchmark::State& state)
{
    try {
        // Declared before the jobs because those hold paths into the folder of inputs. The folder
        // is removed when this block is left, by an exception as well.
        const Peers peers;
        const PeerInputs inputs;
        const std::vector<PeerJob> jobs = jobsFor(inputs, peers);
        std::ostringstream table;
        table << "| job | vekt-render | ffmpeg | oiiotool | ImageMagick | vekt ÷ ffmpeg | vekt ÷ "
                 "oiiotool | vekt ÷ ImageMagick |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
        for (auto _ : state) {
            for (const PeerJob& job : jobs) timeJob(job, table);
            timeWorkersAndMemory(inputs, table);
            timeOneFrame(inputs, peers, table);
            // With manual timing each iteration has to report a time, so Google Benchmark shows
            // one second for this run; the measured figures are in the table.
            state.SetIterationTime(1.0);
        }
        // Stored only once every part has finished, so an exception leaves a note and no
        // half-filled table.
        results().endToEndPeers = table.str();
    } catch (const std::exception& error) {
        results().notes.push_back(std::string("end to end against the peers: ") + error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerPeerBenchmarks()
{
    // The file jobs, worker counts, memory and single-frame times all run Invert, so without it
    // there is little to compare. Another effect that fails to run costs only its own cell and
    // adds a note.
    if (!isBuilt("vekt.Invert")) return;
    // One iteration covers everything, as rounds() does the repeating; a second would append the
    // same rows to the table again.
    benchmark::RegisterBenchmark("EndToEnd/peers/1920x1080x60", measurePeers)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
}

}  // namespace vekt::bench
