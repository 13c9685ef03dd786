#include "front/catalog.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "front/contexts.h"
#include "front/text.h"
#include "host/frame_source.h"
#include "host/instance.h"
#include "host/plugin_library.h"
#include "host/plugin_search.h"
#include "openfx/corvane.h"
#include "openfx/image_effect.h"

namespace vekt::front {

namespace {

bool succeeded(OfxStatus status)
{
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

std::string withoutSpaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// "Invert" for "com.vekt.corvane:Invert"; the label run together ("TimeSlice") for an
// identifier without a colon.
std::string shortNameOf(const std::string& identifier, const std::string& label)
{
    if (const auto colon = identifier.rfind(':'); colon != std::string::npos) {
        return identifier.substr(colon + 1);
    }
    if (!label.empty()) return withoutSpaces(label);
    const auto dot = identifier.rfind('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

std::vector<std::string> namesOf(const CatalogEntry& entry)
{
    std::vector<std::string> names = {entry.identifier, entry.shortName, entry.bundleName,
                                      entry.label, withoutSpaces(entry.label)};
    if (const auto dot = entry.identifier.rfind('.'); dot != std::string::npos) {
        names.push_back(entry.identifier.substr(dot + 1));
    }
    return names;
}

std::string bundleNameOf(const std::filesystem::path& bundle)
{
    const std::string file = bundle.filename().string();
    return file.substr(0, file.size() - std::string(".ofx.bundle").size());
}

// "vekt.Invert" is named by "vekt.Invert" and by "Invert".
bool namesBundle(std::string_view name, const std::filesystem::path& bundle)
{
    const std::string bundleName = bundleNameOf(bundle);
    const auto dot = bundleName.rfind('.');
    const std::string last = dot == std::string::npos ? bundleName : bundleName.substr(dot + 1);
    return equalsIgnoringCase(bundleName, name) || equalsIgnoringCase(last, name) ||
           equalsIgnoringCase(last, withoutSpaces(std::string(name)));
}

// What a plug-in that would not load asked of the host in vain: the reason, for one that
// needs an interactive host's suites (overlays, the draw suite, OpenGL).
std::string withheldSuites(const std::vector<host::SuiteRequest>& requests, std::size_t from)
{
    std::vector<std::string> withheld;
    for (std::size_t index = from; index < requests.size(); ++index) {
        const host::SuiteRequest& request = requests[index];
        const std::string name = request.name + " v" + std::to_string(request.version);
        if (!request.given && std::find(withheld.begin(), withheld.end(), name) == withheld.end()) {
            withheld.push_back(name);
        }
    }
    if (withheld.empty()) return "";
    return "; it asked for " + join(withheld, ", ") + ", which this host does not have";
}

// Long enough for any plug-in to take one step (load, describe, describe in a context, make an
// instance) on a busy machine, and for any bundle to take all of them.
constexpr int kStepMilliseconds = 15'000;
constexpr int kBundleMilliseconds = 120'000;
// More plug-ins than any real bundle has; a bundle that claims more has its first ones used.
constexpr int kMostPlugins = 1'000;

std::string lastLine(const std::string& text)
{
    const std::string_view body(text.data(), text.ends_with('\n') ? text.size() - 1 : text.size());
    const auto newline = body.rfind('\n');
    return std::string(newline == std::string_view::npos ? body : body.substr(newline + 1));
}

// A line of a child's report split at its tabs.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// "OfxImageEffectActionGetClipPreferences, sent to an instance in the filter context at byte
// depth".
std::string actionWords(const ChildStep& step)
{
    if (step.context.empty()) return step.action;
    return step.action + ", sent to an instance in the " + contextName(step.context) +
           " context" + (step.depth.empty() ? "" : " at " + step.depth + " depth");
}

// What a child describing a bundle may have got no further than, and the words for it.
std::string stageWords(const ChildStep& step)
{
    const std::string& stage = step.stage;
    if (stage == "action") return "in " + actionWords(step);
    if (stage == "instance") {
        return "while an instance was made in the " + contextName(step.context) + " context";
    }
    if (stage == "context") {
        return "while it was described in the " + contextName(step.context) + " context";
    }
    if (stage == "unload") return "while it was unloaded";
    return "while it was loaded or described";
}

// The last step a child began and never finished, as it said it:
// "IDENTIFIER\tSTAGE\tCONTEXT\tACTION\tDEPTH", the last two only for an action.
std::pair<std::string, ChildStep> lastStep(const std::string& said)
{
    std::vector<std::string> fields = fieldsOf(lastLine(said));
    if (fields.size() < 3) return {"", ChildStep{}};
    fields.resize(5);
    return {fields[0], ChildStep{fields[1], fields[2], fields[3], fields[4]}};
}

// A child process describing one bundle, and the pipe on which it says how far it has got:
// a line "IDENTIFIER\tSTAGE\tCONTEXT" before each step a plug-in may crash or hang in, and a
// last line "done". One that is given up on before it is heard is killed.
class DescribingChild {
public:
    // Starts `describe` in a child process; nullopt when no child could be made, and the
    // bundle is then described here.
    static std::optional<DescribingChild>
    start(const std::function<void(const StageReport&)>& describe);

    DescribingChild(DescribingChild&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), finished_(std::exchange(other.finished_, -1)),
          started_(other.started_)
    {
    }
    DescribingChild(const DescribingChild&) = delete;
    DescribingChild& operator=(const DescribingChild&) = delete;
    DescribingChild& operator=(DescribingChild&&) = delete;
    ~DescribingChild()
    {
        if (finished_ >= 0) close(finished_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            reap();
        }
    }

    // Waits for the child. Nullopt when the description finished there; otherwise what became
    // of the child: a plug-in that crashes, hangs or ends the process while it is loaded,
    // described, described in a context or made an instance of, and which plug-in it was.
    std::optional<ChildFailure> outcome();

private:
    DescribingChild(pid_t pid, int finished)
        : pid_(pid), finished_(finished), started_(std::chrono::steady_clock::now())
    {
    }

    int reap()
    {
        int status = 0;
        while (waitpid(std::exchange(pid_, -1), &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    pid_t pid_;
    int finished_;
    std::chrono::steady_clock::time_point started_;
};

std::optional<DescribingChild>
DescribingChild::start(const std::function<void(const StageReport&)>& describe)
{
    int finished[2];
    if (pipe2(finished, O_CLOEXEC) != 0) return std::nullopt;
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    if (child < 0) {
        close(finished[0]);
        close(finished[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(finished[0]);
        // A plug-in's crash ends the child as the signal, unreported by any handler of the
        // parent's (Python's fault handler, say), for the parent to report.
        for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(crash, SIG_DFL);
        const StageReport report(finished[1]);
        try {
            describe(report);
        } catch (...) {
        }
        _exit(report.say("done\n") ? 0 : 1);
    }
    // Closed here at once, so that no child made later holds it open: the pipe then ends
    // when this child does.
    close(finished[1]);
    return DescribingChild(child, finished[0]);
}

std::optional<ChildFailure> DescribingChild::outcome()
{
    // Everything the child says, until it ends or its time is up: a step's time from the last
    // step it began, within the bundle's time. A child that says more than a bundle could is
    // cut off at the deadline like one that hangs.
    using std::chrono::milliseconds;
    const auto last = started_ + milliseconds(kBundleMilliseconds);
    auto deadline = std::min(started_ + milliseconds(kStepMilliseconds), last);
    std::string said;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd answer{finished_, POLLIN, 0};
        const int ready =
            poll(&answer, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = ready > 0 ? read(finished_, buffer, sizeof buffer) : -1;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (said.size() < (1U << 20)) said.append(buffer, static_cast<std::size_t>(got));
        deadline =
            std::min(std::chrono::steady_clock::now() + milliseconds(kStepMilliseconds), last);
    }
    close(std::exchange(finished_, -1));
    if (timedOut) kill(pid_, SIGKILL);
    const int status = reap();
    if (!timedOut && said.ends_with("done\n")) return std::nullopt;

    auto [identifier, step] = lastStep(said);
    ChildFailure failure{std::move(identifier), ""};
    const std::string during = stageWords(step);
    if (step.stage == "threw") {
        failure.what = "let a C++ exception out of " + actionWords(step) +
                       " (no exception may leave a plug-in)";
    } else if (timedOut) {
        failure.what = "did not finish " + during + ", given up after " +
                       std::to_string(kStepMilliseconds / 1000) + " seconds";
    } else if (WIFSIGNALED(status)) {
        failure.what = "crashed " + during + " (" + strsignal(WTERMSIG(status)) + ")";
    } else {
        failure.what = "ended the program " + during + " (exit status " +
                       std::to_string(WEXITSTATUS(status)) + ")";
    }
    return failure;
}

// What a child that saw a plug-in let an exception out of an action ends with, having said so.
constexpr int kPluginThrew = 3;

// In a child: one step with the plug-in, said first; an exception the plug-in lets out of it
// ends the child, said too, so that the parent lays it at the plug-in's door like a crash.
void takeStep(const host::Plugin& plugin, const StageReport& report, const ChildStep& step,
              const std::function<void()>& run)
{
    const std::string identifier = plugin.identifier();
    report.at(identifier, step);
    const unsigned before = plugin.exceptionsCaught();
    run();
    if (plugin.exceptionsCaught() != before) {
        report.at(identifier, ChildStep{"threw", step.context, step.action, step.depth});
        _exit(kPluginThrew);
    }
}

// "byte" for 8 bits a channel, as --depth names it.
std::string depthWord(host::PixelDepth depth)
{
    return lower(std::string(host::depthName(depth)).substr(std::string_view("OfxBitDepth").size()));
}

// The depths the effect renders at, of those the host has, shallowest first; float when it
// names none.
std::vector<host::PixelDepth> depthsOf(host::Instance& instance)
{
    std::vector<host::PixelDepth> depths;
    for (const std::string& name :
         instance.object().properties().getStrings(kOfxImageEffectPropSupportedPixelDepths)) {
        const auto depth = host::depthFromName(name);
        if (depth && std::find(depths.begin(), depths.end(), *depth) == depths.end()) {
            depths.push_back(*depth);
        }
    }
    std::sort(depths.begin(), depths.end());
    if (depths.empty()) depths.push_back(host::PixelDepth::Float);
    return depths;
}

// A few pixels on every input a render must connect, at the clips' depth and components, in a
// project of their size, as a render sets them.
void connectStills(host::Instance& instance)
{
    constexpr int kSide = 4;
    for (const auto& clip : instance.object().clips()) {
        if (clip->isOutput() || clip->properties().getInt(kOfxImageClipPropOptional) != 0) {
            continue;
        }
        host::Image still(clip->depth(), host::Bounds{0, 0, kSide, kSide}, clip->alphaOnly() ? 1 : 4);
        instance.connect(clip->name(), std::make_shared<host::StillSource>(std::move(still)));
    }
    instance.setProjectWindow({0.0, 0.0, static_cast<double>(kSide), static_cast<double>(kSide)});
}

// In a child: the actions the host sends an instance outside a render, at each depth the
// effect renders at, with its parameters at their defaults.
void tryActions(host::Instance& instance, const std::string& context, const StageReport& report)
{
    const host::Plugin& plugin = instance.plugin();
    for (const host::PixelDepth depth : depthsOf(instance)) {
        instance.setDepth(depth);
        connectStills(instance);
        const std::string word = depthWord(depth);
        takeStep(plugin, report, {"action", context, kOfxImageEffectActionGetClipPreferences, word},
                 [&] { instance.applyClipPreferences(); });
        takeStep(plugin, report, {"action", context, kOfxImageEffectActionGetFramesNeeded, word},
                 [&] { instance.framesNeeded(0.0); });
    }
}

// In a child: an instance made in the context, `prepare`d (its parameters set as a command sets
// them) when given, sent what the host sends outside a render and destroyed, so that a plug-in
// that crashes or hangs there does so here.
void tryInstance(host::Plugin& plugin, const std::string& context, const StageReport& report,
                 const std::function<void(host::Instance&)>& prepare)
{
    std::unique_ptr<host::Instance> instance;
    takeStep(plugin, report, {"instance", context, kOfxActionCreateInstance, ""}, [&] {
        try {
            instance = plugin.createInstance(context);
        } catch (const std::exception&) {
        }
    });
    if (instance == nullptr) return;
    bool prepared = true;
    try {
        if (prepare) prepare(*instance);
    } catch (const std::exception&) {
        prepared = false;  // the caller meets it again
    }
    if (prepared && succeeded(instance->createStatus())) tryActions(*instance, context, report);
    takeStep(plugin, report, {"action", context, kOfxActionDestroyInstance, ""},
             [&] { instance.reset(); });
}

// In a child: every context the plug-in supports, described and an instance tried in. Plain
// failures are for the caller to meet.
void tryContexts(host::Plugin& plugin, const StageReport& report)
{
    for (const std::string& context : plugin.supportedContexts()) {
        report.at(plugin.identifier(), {"context", context, "", ""});
        if (succeeded(plugin.describeInContext(context))) tryInstance(plugin, context, report, {});
    }
}

// The catalog's record of a plug-in loaded and described, without the plug-in itself.
CatalogEntry entryOf(const std::filesystem::path& bundle, host::Plugin& plugin)
{
    const host::PropertySet& properties = plugin.descriptor().properties();
    CatalogEntry entry;
    entry.bundle = bundle;
    entry.identifier = plugin.identifier();
    entry.bundleName = bundleNameOf(bundle);
    entry.label = properties.getString(kOfxPropLabel);
    entry.shortName = shortNameOf(entry.identifier, entry.label);
    entry.group = properties.getString(kOfxImageEffectPluginPropGrouping);
    entry.contexts = plugin.supportedContexts();
    entry.hidden = properties.has(kOfxCorvaneImageEffectHidden) &&
                   properties.getInt(kOfxCorvaneImageEffectHidden) != 0;
    return entry;
}

// How many children describe bundles at once: one for each core this process may use.
std::size_t describingAtOnce()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&usable), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace

bool StageReport::say(const std::string& line) const
{
    if (fd_ < 0) return true;
    // Short lines, each written whole, so that the parent never reads half of one.
    return write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

void StageReport::at(const std::string& identifier, const ChildStep& step) const
{
    // A plug-in's identifier and contexts are its own text: each kept to one field of one line.
    const auto field = [](const std::string& text) {
        std::string kept = text.substr(0, 1024);
        std::replace_if(kept.begin(), kept.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
        return kept;
    };
    say(field(identifier) + '\t' + step.stage + '\t' + field(step.context) + '\t' + step.action +
        '\t' + step.depth + '\n');
}

PluginCatalog::PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders,
                             std::string listing)
    : host_(host), listing_(std::move(listing))
{
    host::BundleSearch search = host::searchBundles(folders);
    bundles_ = std::move(search.bundles);
    problems_ = std::move(search.notes);
}

const std::deque<CatalogEntry>& PluginCatalog::entries()
{
    loadAll();
    return entries_;
}

void PluginCatalog::loadAll()
{
    loadUpTo(bundles_.size());
}

void PluginCatalog::loadUpTo(std::size_t count)
{
    std::vector<std::filesystem::path> waiting;
    for (std::size_t index = 0; index < count && index < bundles_.size(); ++index) {
        if (loaded_.insert(bundles_[index]).second) waiting.push_back(bundles_[index]);
    }
    // Every bundle is described in a child of its own, several at once, and the children are
    // heard in the bundles' order, which is the order they are then loaded here.
    std::vector<std::optional<ChildFailure>> failures(waiting.size());
    std::vector<std::optional<DescribingChild>> children(waiting.size());
    const std::size_t atOnce = describingAtOnce();
    std::size_t started = 0;
    for (std::size_t heard = 0; heard < waiting.size(); ++heard) {
        for (; started < waiting.size() && started < heard + atOnce; ++started) {
            const std::filesystem::path& bundle = waiting[started];
            const auto tryAll = [this, &bundle](const StageReport& report) {
                add(bundle, {}, &report);
            };
            if (auto child = DescribingChild::start(tryAll)) {
                children[started].emplace(std::move(*child));
            }
        }
        if (children[heard]) failures[heard] = children[heard]->outcome();
    }
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        addUnlessFailed(waiting[index], failures[index]);
    }
}

void PluginCatalog::addUnlessFailed(const std::filesystem::path& bundle,
                                    std::optional<ChildFailure> failureInChild)
{
    std::set<std::string> excluded;
    // Each round leaves out one more plug-in, so there are no more rounds than plug-ins.
    while (failureInChild && !failureInChild->identifier.empty() &&
           excluded.insert(failureInChild->identifier).second) {
        noteFailure(bundle, failureInChild->identifier,
                    failureInChild->identifier + " in " + bundle.string() + " " +
                        failureInChild->what + ", so it is left out");
        const auto tryTheRest = [&](const StageReport& report) { add(bundle, excluded, &report); };
        std::optional<DescribingChild> child = DescribingChild::start(tryTheRest);
        failureInChild = child ? child->outcome() : std::nullopt;
    }
    if (failureInChild) {
        noteFailure(bundle, "", bundle.string() + " " + failureInChild->what + ", so it is left out");
        return;
    }
    add(bundle, excluded, nullptr);
}

void PluginCatalog::noteFailure(const std::filesystem::path& bundle,
                                const std::string& identifier, std::string problem)
{
    problems_.push_back(std::move(problem));
    failures_.push_back({bundle, identifier, problems_.back()});
}

std::shared_ptr<host::PluginLibrary> PluginCatalog::openLibrary(const std::filesystem::path& bundle)
{
    try {
        return host::PluginLibrary::open(bundle);
    } catch (const host::PluginLoadError& error) {
        noteFailure(bundle, "", error.what());
        return nullptr;
    }
}

int PluginCatalog::pluginsUsed(const std::filesystem::path& bundle,
                               const host::PluginLibrary& library)
{
    const int claimed = library.pluginCount();
    if (claimed > kMostPlugins) {
        problems_.push_back(bundle.string() + " claims " + std::to_string(claimed) +
                            " plug-ins; only the first " + std::to_string(kMostPlugins) +
                            " are used");
    }
    return std::min(claimed, kMostPlugins);
}

bool PluginCatalog::loadAndDescribe(const std::filesystem::path& bundle, host::Plugin& plugin)
{
    const std::string identifier = plugin.identifier();
    const std::size_t asked = host_.suiteRequests().size();
    const OfxStatus loaded = plugin.load();
    const OfxStatus described = succeeded(loaded) ? plugin.describe() : loaded;
    if (!succeeded(described)) {
        const char* threw = plugin.exceptionsCaught() == 0 ? ""
                            : succeeded(loaded) ? "; it let a C++ exception out of " kOfxActionDescribe
                                                : "; it let a C++ exception out of " kOfxActionLoad;
        noteFailure(bundle, identifier,
                    identifier + " in " + bundle.string() + " did not load (" +
                        host::statusName(described) + ")" + threw +
                        withheldSuites(host_.suiteRequests(), asked));
        return false;
    }
    const host::PropertySet& properties = plugin.descriptor().properties();
    if (properties.getString(kOfxImageEffectPropCPURenderSupported) == "false" &&
        !plugin.rendersWithOpenCL()) {
        noteFailure(bundle, identifier,
                    identifier + " in " + bundle.string() +
                        " renders only with OpenGL (it does not render on the CPU), which this "
                        "host does not have, so it is left out");
        return false;
    }
    return true;
}

void PluginCatalog::add(const std::filesystem::path& bundle,
                        const std::set<std::string>& excluded, const StageReport* report)
{
    const std::shared_ptr<host::PluginLibrary> library = openLibrary(bundle);
    if (library == nullptr) return;
    const int used = pluginsUsed(bundle, *library);
    const std::size_t first = entries_.size();
    // Plug-ins without a usable record are summed up in one note after the first few.
    constexpr int kNamedBroken = 3;
    int broken = 0;
    for (int index = 0; index < used; ++index) {
        std::unique_ptr<host::Plugin> plugin;
        try {
            plugin = std::make_unique<host::Plugin>(host_, library, index);
        } catch (const host::PluginLoadError& error) {
            if (++broken <= kNamedBroken) noteFailure(bundle, "", error.what());
            continue;
        }
        const std::string identifier = plugin->identifier();
        if (!plugin->isImageEffect() || findIdentifierLoaded(identifier) != nullptr ||
            excluded.contains(identifier)) {
            continue;
        }
        if (report != nullptr) report->at(identifier, {"load", "", "", ""});
        if (!loadAndDescribe(bundle, *plugin)) continue;
        CatalogEntry entry = entryOf(bundle, *plugin);
        if (report != nullptr) tryContexts(*plugin, *report);
        entry.plugin = std::move(plugin);
        entries_.push_back(std::move(entry));
    }
    if (broken > kNamedBroken) {
        problems_.push_back(bundle.string() + ": " + std::to_string(broken - kNamedBroken) +
                            " more of its plug-ins have no usable record");
    }
    // In a child, the bundle's plug-ins are unloaded in the end, as when the program ends.
    if (report != nullptr) {
        for (std::size_t index = first; index < entries_.size(); ++index) {
            host::Plugin& plugin = *entries_[index].plugin;
            takeStep(plugin, *report, {"unload", "", kOfxActionUnload, ""}, [&] { plugin.unload(); });
        }
    }
}

const CatalogEntry* PluginCatalog::findLoaded(std::string_view name) const
{
    if (const CatalogEntry* entry = findIdentifierLoaded(name)) return entry;
    // Of several plug-ins a name fits, the one found first on the search path.
    const CatalogEntry* first = nullptr;
    std::size_t firstRank = 0;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        const auto same = [&](const std::string& known) { return equalsIgnoringCase(known, name); };
        if (!std::any_of(names.begin(), names.end(), same)) continue;
        const std::size_t rank = searchRank(entry.bundle);
        if (first == nullptr || rank < firstRank) {
            first = &entry;
            firstRank = rank;
        }
    }
    return first;
}

std::size_t PluginCatalog::searchRank(const std::filesystem::path& bundle) const
{
    return static_cast<std::size_t>(std::find(bundles_.begin(), bundles_.end(), bundle) -
                                    bundles_.begin());
}

const PluginCatalog::Failure* PluginCatalog::findFailure(std::string_view name) const
{
    for (const Failure& failure : failures_) {
        const bool named =
            failure.identifier.empty()
                ? namesBundle(name, failure.bundle)
                : failure.identifier == name ||
                      equalsIgnoringCase(shortNameOf(failure.identifier, ""), name) ||
                      namesBundle(name, failure.bundle);
        if (named) return &failure;
    }
    return nullptr;
}

const CatalogEntry* PluginCatalog::findIdentifierLoaded(std::string_view identifier) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const CatalogEntry& e) {
        return e.identifier == identifier;
    });
    return found == entries_.end() ? nullptr : &*found;
}

const CatalogEntry& PluginCatalog::find(std::string_view name)
{
    if (const CatalogEntry* entry = findIdentifierLoaded(name)) return *entry;
    // The first bundle the name points to, when one does, with every bundle found before it,
    // any of which may hold a plug-in of that name too: the first found wins.
    const auto named = std::find_if(bundles_.begin(), bundles_.end(),
                                    [&](const auto& bundle) { return namesBundle(name, bundle); });
    if (named != bundles_.end()) {
        loadUpTo(static_cast<std::size_t>(named - bundles_.begin()) + 1);
        if (const CatalogEntry* entry = findLoaded(name)) return *entry;
    }
    loadAll();
    if (const CatalogEntry* entry = findLoaded(name)) return *entry;
    if (const Failure* failure = findFailure(name)) {
        throw UnusablePluginError("cannot use " + std::string(name) + ": " + failure->problem);
    }

    std::vector<std::string> suggestions;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        if (!nearMatches(name, names).empty()) suggestions.push_back(entry.shortName);
    }
    std::string message = "unknown plug-in \"" + printable(name) + "\"" + didYouMean(suggestions);
    message += entries_.empty() ? "; no plug-ins were found (see --plugin-path)"
                                : " (" + listing_ + " shows them all)";
    if (!problems_.empty()) {
        message += "; " + std::to_string(problems_.size()) +
                   (problems_.size() == 1 ? " plug-in" : " plug-ins") + " could not be loaded (" +
                   listing_ + " names them)";
    }
    throw UnknownPluginError(message);
}

void PluginCatalog::tryPrepared(std::string_view name, const CatalogEntry& entry,
                                const std::string& context,
                                const std::function<void(host::Instance&)>& prepare)
{
    const auto tryIt = [&](const StageReport& report) {
        tryInstance(*entry.plugin, context, report, prepare);
    };
    std::optional<DescribingChild> child = DescribingChild::start(tryIt);
    const std::optional<ChildFailure> failure = child ? child->outcome() : std::nullopt;
    if (!failure) return;
    throw UnusablePluginError("cannot use " + std::string(name) + ": " + entry.identifier +
                              " in " + entry.bundle.string() + " " + failure->what +
                              ", with the parameter values given");
}

const CatalogEntry* PluginCatalog::findIdentifier(std::string_view identifier)
{
    if (const CatalogEntry* entry = findIdentifierLoaded(identifier)) return entry;
    loadAll();
    return findIdentifierLoaded(identifier);
}

}  // namespace vekt::front
