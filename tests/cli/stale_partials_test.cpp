// Temporary files left by a killed render: the next render of those frames removes its own, and
// only those whose maker is gone; nothing another program made is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include "front/stale_partials.h"
#include "image_files/partial_file.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

using namespace std::chrono_literals;

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A child that lives until the test ends.
class LivingProcess {
public:
    LivingProcess() : pid_(fork())
    {
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~LivingProcess()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

void touch(const std::filesystem::path& path, std::chrono::seconds age = 0s)
{
    std::ofstream(path) << "half a frame";
    const auto when = std::chrono::system_clock::now() - age;
    const auto since = when.time_since_epoch();
    const timespec time{
        static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()), 0};
    const timespec times[2] = {time, time};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// As a PartialFile on `machine` names it (this one by default).
std::string partialName(const std::string& target, pid_t maker, unsigned long attempt = 0,
                        const std::string& machine = image_files::thisMachine())
{
    return "." + target + "." + machine + "." + std::to_string(maker) + "-" +
           std::to_string(attempt) + ".vekt-partial";
}

// This machine's host under another boot, and another host.
std::string rebooted()
{
    const std::string& here = image_files::thisMachine();
    return here.substr(0, here.find('~')) + (here.ends_with("~00000000") ? "~11111111" : "~00000000");
}
const std::string otherMachine = "render-node-7~0123abcd";

// The attempt number in a partial file's name.
unsigned long attemptIn(const std::filesystem::path& partial)
{
    static const std::regex form(R"(\..*\.[0-9]+-([0-9]+)\.vekt-partial)");
    std::smatch parts;
    const std::string name = partial.filename().string();
    if (!std::regex_match(name, parts, form)) {
        ADD_FAILURE() << name << " is not a partial file's name";
        return 0;
    }
    return std::stoul(parts[1].str());
}

TEST(PartialFileName, HoldsTheTargetTheProcessAndAnAttemptWithinAFolderEntrysLength)
{
    ScratchFolder folder;
    // Attempts are numbered across the process, one after the other: what ran before in this
    // process moves only where they start.
    image_files::PartialFile first(folder / "out.0001.exr");
    image_files::PartialFile second(folder / "out.0001.exr");
    const unsigned long start = attemptIn(first.path());
    EXPECT_EQ(first.path(), folder / partialName("out.0001.exr", getpid(), start));
    EXPECT_EQ(second.path(), folder / partialName("out.0001.exr", getpid(), start + 1));

    // A target's name too long for a folder entry is cut to fit, never inside a character. The
    // room is what the name's tail, with this attempt's digits, leaves.
    const std::string e = "\xc3\xa9", snowman = "\xe2\x98\x83";
    struct CutCase {
        char letter;
        // Letters in the target and in what is kept, counted from the room; then the tails.
        long letters;
        std::string tail;
        long keptLetters;
        std::string keptTail;
    };
    const std::vector<CutCase> cuts = {
        {'a', 20, ".exr", 0, ""},
        // The cut falls after the first byte of a two-byte character, and of a three-byte one.
        {'b', -1, e + ".exr", -1, ""},
        {'c', -2, snowman + ".exr", -2, ""},
        // It falls right after a whole character, which stays.
        {'d', -3, snowman + ".exr", -3, snowman},
        // A name that just fits is not cut.
        {'f', -4, ".exr", -4, ".exr"},
    };
    unsigned long attempt = start + 2;
    for (const CutCase& c : cuts) {
        // What the leading dot and the tail leave of a folder entry's 255 bytes.
        const std::size_t room = 255 - partialName("", getpid(), attempt).size();
        const std::string target = std::string(room + c.letters, c.letter) + c.tail;
        const std::string kept = std::string(room + c.keptLetters, c.letter) + c.keptTail;
        image_files::PartialFile cut(folder / target);
        EXPECT_EQ(cut.path().filename().string(), partialName(kept, getpid(), attempt))
            << "for " << target;
        EXPECT_LE(cut.path().filename().string().size(), 255u);
        std::ofstream(cut.path()) << "half";
        EXPECT_TRUE(std::filesystem::exists(cut.path())) << "a folder takes the name";
        ++attempt;
    }
}

TEST(StalePartials, RemovesOnlyOursForTheFramesAboutToBeWrittenWhoseMakerIsGone)
{
    ScratchFolder folder;
    const pid_t ended = endedProcess();
    LivingProcess living;
    // Made after the living process started: it may be writing it.
    std::this_thread::sleep_for(10ms);

    struct Entry {
        std::string name;
        std::chrono::seconds age;  // since it was last written
        bool removed;
    };
    const std::vector<Entry> entries = {
        {partialName("out.0001.exr", ended), 0s, true},
        {partialName("out.0002.exr", ended, 3), 0s, true},
        // Its maker may still be writing it.
        {partialName("out.0001.exr", living.pid()), 0s, false},
        // Older than the process with that id, which cannot have made it: the id was reused.
        {partialName("out.0002.exr", living.pid()), 3600s, true},
        // Made on another machine (on shared storage), whose processes cannot be seen from
        // here, or on this one before it restarted: left to their machine, unless abandoned.
        {partialName("out.0001.exr", ended, 20, otherMachine), 0s, false},
        {partialName("out.0001.exr", ended, 21, otherMachine), 23h, false},
        {partialName("out.0001.exr", ended, 22, otherMachine), 25h, true},
        {partialName("out.0002.exr", ended, 23, rebooted()), 0s, false},
        {partialName("out.0002.exr", ended, 24, rebooted()), 25h, true},
        // As older versions named them, without the machine.
        {".out.0001.exr." + std::to_string(ended) + "-25.vekt-partial", 0s, false},
        {".out.0001.exr." + std::to_string(ended) + "-26.vekt-partial", 25h, true},
        // A frame this render does not write.
        {partialName("out.0003.exr", ended), 0s, false},
        {partialName("other.0001.exr", ended), 0s, false},
        // Other programs' files, with names like ours.
        {".out.0001.exr.partial", 0s, false},
        {partialName("out.0001.exr", ended).substr(1), 0s, false},
        {partialName("out.0001.exr", ended) + ".bak", 0s, false},
        {".out.0001.exr." + std::to_string(ended) + ".vekt-partial", 0s, false},
        {".out.0001.exr.12a-0.vekt-partial", 0s, false},
        {".out.0001.exr.-0.vekt-partial", 0s, false},
        {"..vekt-partial", 0s, false},
        {"out.0001.exr", 0s, false},
    };
    for (const Entry& entry : entries) touch(folder / entry.name, entry.age);
    // Named as ours but not a file we write: a link (to a file elsewhere) and a folder.
    ScratchFolder elsewhere;
    touch(elsewhere / "precious");
    std::filesystem::create_symlink(elsewhere / "precious",
                                    folder / partialName("out.0002.exr", ended, 7));
    std::filesystem::create_directory(folder / partialName("out.0002.exr", ended, 8));

    const auto removed =
        front::removeStalePartials({folder / "out.0001.exr", folder / "out.0002.exr"});

    std::vector<std::string> expectedLeft = {partialName("out.0002.exr", ended, 7),
                                             partialName("out.0002.exr", ended, 8)};
    std::size_t expectedRemoved = 0;
    for (const Entry& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(folder / entry.name), !entry.removed) << entry.name;
        if (entry.removed)
            ++expectedRemoved;
        else
            expectedLeft.push_back(entry.name);
    }
    EXPECT_EQ(removed.size(), expectedRemoved);
    std::sort(expectedLeft.begin(), expectedLeft.end());
    EXPECT_EQ(folder.contents(), expectedLeft);
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "precious"));
}

TEST(StalePartials, FindsThoseWhoseTargetNameWasCut)
{
    ScratchFolder folder;
    const std::filesystem::path target = folder / (std::string(250, 'f') + ".0001.exr");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        image_files::PartialFile partial(target);
        std::ofstream(partial.path()) << "half";
        kill(getpid(), SIGKILL);
    }
    waitpid(child, nullptr, 0);
    ASSERT_EQ(folder.contents().size(), 1u);
    // The cut name can no longer tell this target from one differing only in what was cut off,
    // but it does from one differing in what was kept.
    const std::filesystem::path similar = folder / ("e" + std::string(249, 'f') + ".0001.exr");

    EXPECT_TRUE(front::removeStalePartials({similar}).empty());
    EXPECT_EQ(folder.contents().size(), 1u);
    EXPECT_EQ(front::removeStalePartials({target}).size(), 1u);
    EXPECT_TRUE(folder.contents().empty());
}

// Runs the program and kills it with SIGKILL as soon as it creates a partial file; returns that
// file if it outlived the kill (empty when the frame was renamed into place first or the
// program ended).
std::filesystem::path killWhileWriting(const std::filesystem::path& folder,
                                       const std::vector<std::string>& arguments)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    inotify_add_watch(watch, folder.c_str(), IN_CREATE);
    std::vector<std::string> command = {VEKT_RENDER_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--plugin-path", bundleFolder().string()});
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::filesystem::path partial;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (partial.empty() && !ended && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            alignas(inotify_event) char events[4096];
            const ssize_t got = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = event->len > 0 ? event->name : "";
                if (partial.empty() && name.ends_with(".vekt-partial")) {
                    kill(child, SIGKILL);
                    partial = folder / name;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    close(watch);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return !partial.empty() && std::filesystem::exists(partial) ? partial : std::filesystem::path();
}

TEST(StalePartials, AKilledRendersPartialFileIsRemovedByTheNextRenderOfThoseFrames)
{
    VEKT_REQUIRE_PLUGIN("vekt.Invert");
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "out");
    // Noise at float depth compresses badly, so that each frame takes a while to write.
    writeTestImage(
        folder / "noise.exr", 1024, 1024,
        [](int x, int y) {
            const auto hash = [](unsigned n) {
                n = (n ^ 61u) ^ (n >> 16);
                n *= 9u;
                n ^= n >> 4;
                n *= 0x27d4eb2du;
                return static_cast<float>((n ^ (n >> 15)) & 0xffffu) / 65535.0f;
            };
            const unsigned at = static_cast<unsigned>(y) * 1024u + static_cast<unsigned>(x);
            return Rgba{hash(at * 4), hash(at * 4 + 1), hash(at * 4 + 2), hash(at * 4 + 3)};
        },
        OIIO::TypeDesc::FLOAT);
    const auto render = [&](const std::string& frames) {
        return std::vector<std::string>{"render",   "Invert",
                                        "-i",       folder.file("noise.exr"),
                                        "-o",       folder.file("out/inverted.####.exr"),
                                        "--frames", frames};
    };
    std::filesystem::path partial;
    for (int attempt = 0; attempt < 3 && partial.empty(); ++attempt) {
        partial = killWhileWriting(folder / "out", render("1-20"));
    }
    ASSERT_FALSE(partial.empty()) << "no kill caught a frame being written";
    const std::string frameName =
        partial.filename().string().substr(1, std::string("inverted.0001.exr").size());
    const int frame = std::stoi(frameName.substr(9, 4));

    // Another program's files beside it, one named like ours but for a process that still runs.
    LivingProcess living;
    std::this_thread::sleep_for(10ms);
    const std::vector<std::string> others = {"notes.txt", "." + frameName + ".swp",
                                             partialName(frameName, living.pid()),
                                             partial.filename().string() + "~"};
    for (const std::string& name : others) touch(folder / "out" / name);

    const ProgramRun run = vektRender(render(std::to_string(frame)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(partial)) << partial;
    // The removal is told, with the process that left it.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("Removed " + partial.string() +
                                                      ", a partial file left by process [0-9]+ on this "
                                                      "machine, which has ended\n")))
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / frameName));
    for (const std::string& name : others) {
        EXPECT_TRUE(std::filesystem::exists(folder / "out" / name)) << name;
    }
}

}  // namespace
}  // namespace vekt::testing
