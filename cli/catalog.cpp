/*
 * Turns bundles on disk into loaded, described plug-ins and looks them up by the names a user may
 * type. A bundle is first described in a forked child, which reports over a pipe that it finished;
 * if it did, add repeats the work in this process and fills entries_, otherwise the failure goes
 * to problems_. Lookups try what is loaded, then a bundle whose file name fits, then everything.
 * loaded_ marks a bundle before its attempt, so one that failed is not tried again.
 */
#include "cli/catalog.h"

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

#include "cli/text.h"
#include "host/plugin_library.h"
#include "host/plugin_search.h"
#include "openfx/corvane.h"
#include "openfx/image_effect.h"

namespace vekt::cli {

namespace {

// A reply of "default" means the plug-in had nothing of its own to do for the action, which is no
// failure.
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
    // With neither colon nor label, the part after the last dot serves: "net.example.Blur" gives
    // "Blur".
    const auto dot = identifier.rfind('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

std::vector<std::string> namesOf(const CatalogEntry& entry)
{
    std::vector<std::string> names = {entry.identifier, entry.shortName, entry.bundleName,
                                      entry.label, withoutSpaces(entry.label)};
    // The identifier's last dotted part also counts, so "com.vekt.corvane:Invert" can be named
    // "corvane:Invert".
    if (const auto dot = entry.identifier.rfind('.'); dot != std::string::npos) {
        names.push_back(entry.identifier.substr(dot + 1));
    }
    return names;
}

std::string bundleNameOf(const std::filesystem::path& bundle)
{
    const std::string file = bundle.filename().string();
    // Cuts the suffix by length without comparing it, so the path must end in ".ofx.bundle":
    // "vekt.Invert.ofx.bundle" gives "vekt.Invert".
    return file.substr(0, file.size() - std::string(".ofx.bundle").size());
}

// "vekt.Invert" is named by "vekt.Invert" and by "Invert".
bool namesBundle(std::string_view name, const std::filesystem::path& bundle)
{
    const std::string bundleName = bundleNameOf(bundle);
    const auto dot = bundleName.rfind('.');
    const std::string last = dot == std::string::npos ? bundleName : bundleName.substr(dot + 1);
    // The last test lets a label typed with spaces find its bundle: "Time Slice" matches
    // "vekt.TimeSlice".
    return equalsIgnoringCase(bundleName, name) || equalsIgnoringCase(last, name) ||
           equalsIgnoringCase(last, withoutSpaces(std::string(name)));
}

// Long enough for any plug-in to load and describe itself on a busy machine.
constexpr int kDescribeMilliseconds = 60'000;

// A child process describing one bundle, and the pipe on which it says it finished. One that
// is given up on before it is heard is killed.
class DescribingChild {
public:
    // Starts `describe` in a child process; nullopt when no child could be made, and the
    // bundle is then described here.
    static std::optional<DescribingChild> start(const std::function<void()>& describe);

    // The source is left with -1 in both fields, so its destructor neither closes the pipe nor
    // kills the child that now belongs to the new object.
    DescribingChild(DescribingChild&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), finished_(std::exchange(other.finished_, -1)),
          deadline_(other.deadline_)
    {
    }
    DescribingChild(const DescribingChild&) = delete;
    DescribingChild& operator=(const DescribingChild&) = delete;
    DescribingChild& operator=(DescribingChild&&) = delete;
    ~DescribingChild()
    {
        if (finished_ >= 0) close(finished_);
        // The check matters beyond tidiness: kill with a pid of -1 would signal every process this
        // one is allowed to signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            reap();
        }
    }

    // Waits for the child. Nullopt when the description finished there; otherwise what became
    // of the child: a plug-in that crashes, hangs or ends the process while it is loaded or
    // described.
    std::optional<std::string> outcome();

private:
    // The deadline runs from the child's start, not from the call to outcome, so time spent
    // hearing earlier children counts against it.
    DescribingChild(pid_t pid, int finished)
        : pid_(pid), finished_(finished),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(kDescribeMilliseconds))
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
    std::chrono::steady_clock::time_point deadline_;
};

std::optional<DescribingChild> DescribingChild::start(const std::function<void()>& describe)
{
    int finished[2];
    if (pipe2(finished, O_CLOEXEC) != 0) return std::nullopt;
    // Text still in these buffers would be copied into the child by fork and could then be printed
    // twice.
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
        // What describe adds to the catalog stays in the child's copy of memory; the parent learns
        // only whether it came to an end. An exception counts as an end too, since the process
        // survived it.
        try {
            describe();
        } catch (...) {
        }
        const char done = 'y';
        const bool told = write(finished[1], &done, 1) == 1;
        // Leaves without running exit handlers or static destructors, and keeps the child from
        // returning into the caller's code.
        _exit(told ? 0 : 1);
    }
    // Closed here at once, so that no child made later holds it open: the pipe then ends
    // when this child does.
    close(finished[1]);
    return DescribingChild(child, finished[0]);
}

std::optional<std::string> DescribingChild::outcome()
{
    pollfd answer{finished_, POLLIN, 0};
    int ready = 0;
    // A signal can interrupt poll, so the time left is worked out afresh on each turn. It is held
    // at zero or above because a negative timeout would make poll wait without limit; at zero, a
    // child that has already answered is still heard.
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        ready = poll(&answer, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    char done = 0;
    // If the child dies without answering, the closing of the pipe wakes poll as well, and read
    // then returns 0 instead of the byte.
    const bool described = ready > 0 && read(finished_, &done, 1) == 1 && done == 'y';
    close(std::exchange(finished_, -1));
    // A hanging child must be killed before it is reaped, or the wait for it would hang too.
    if (ready == 0) kill(pid_, SIGKILL);
    const int status = reap();
    if (described) return std::nullopt;
    if (ready == 0) {
        return "did not finish loading within " + std::to_string(kDescribeMilliseconds / 1000) +
               " seconds";
    }
    // The timeout was ruled out above, so a signal here is the child's own crash and not the
    // SIGKILL sent for being late.
    if (WIFSIGNALED(status)) {
        return std::string("crashed while it was loaded or described (") +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "ended the program while it was loaded or described (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
}

// How many children describe bundles at once: one for each core this process may use.
std::size_t describingAtOnce()
{
    // The affinity mask can hold fewer cores than the machine has. The result is at least 1 on
    // both paths, as hardware_concurrency may return 0 and loadAll would then start no child.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&usable), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace

PluginCatalog::PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders)
    : host_(host), bundles_(host::findBundles(folders))
{
}

// The first call loads all bundles; later ones find none waiting and return at once. problems() is
// complete only after such a full load.
const std::deque<CatalogEntry>& PluginCatalog::entries()
{
    loadAll();
    return entries_;
}

void PluginCatalog::loadAll()
{
    std::vector<std::filesystem::path> waiting;
    for (const auto& bundle : bundles_) {
        // insert reports false for a bundle already tried, whether it loaded or failed, and for a
        // path listed twice.
        if (loaded_.insert(bundle).second) waiting.push_back(bundle);
    }
    // Every bundle is described in a child of its own, several at once, and the children are
    // heard in the bundles' order, which is the order they are then loaded here.
    std::vector<std::optional<std::string>> failures(waiting.size());
    std::vector<std::optional<DescribingChild>> children(waiting.size());
    const std::size_t atOnce = describingAtOnce();
    std::size_t started = 0;
    for (std::size_t heard = 0; heard < waiting.size(); ++heard) {
        // Keeps at most atOnce children unheard. With four, children 0 to 3 start first, and child
        // 4 starts once child 0 has been heard, even if child 2 finished earlier.
        for (; started < waiting.size() && started < heard + atOnce; ++started) {
            const std::filesystem::path& bundle = waiting[started];
            if (auto child = DescribingChild::start([this, &bundle] { add(bundle); })) {
                children[started].emplace(std::move(*child));
            }
        }
        // Without a child there is no failure to record, so the bundle goes straight to add below.
        if (children[heard]) failures[heard] = children[heard]->outcome();
    }
    // Runs after the last child was forked, so no child inherits a plug-in loaded by this loop.
    // Going in bundle order also decides which of two equal identifiers is kept.
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        addUnlessFailed(waiting[index], failures[index]);
    }
}

void PluginCatalog::load(const std::filesystem::path& bundle)
{
    if (!loaded_.insert(bundle).second) return;
    std::optional<DescribingChild> child = DescribingChild::start([&] { add(bundle); });
    addUnlessFailed(bundle, child ? child->outcome() : std::nullopt);
}

void PluginCatalog::addUnlessFailed(const std::filesystem::path& bundle,
                                    const std::optional<std::string>& failureInChild)
{
    if (failureInChild) {
        problems_.push_back(bundle.string() + " " + *failureInChild + ", so it is left out");
        return;
    }
    add(bundle);
}

void PluginCatalog::add(const std::filesystem::path& bundle)
{
    std::shared_ptr<host::PluginLibrary> library;
    try {
        library = host::PluginLibrary::open(bundle);
    } catch (const host::PluginLoadError& error) {
        // A library that does not open loses the whole bundle, while the failures inside the loop
        // below skip one plug-in and go on to the next.
        problems_.push_back(error.what());
        return;
    }
    const std::string bundleName = bundleNameOf(bundle);
    for (int index = 0; index < library->pluginCount(); ++index) {
        std::unique_ptr<host::Plugin> plugin;
        try {
            plugin = std::make_unique<host::Plugin>(host_, library, index);
        } catch (const host::PluginLoadError& error) {
            problems_.push_back(error.what());
            continue;
        }
        const std::string identifier = plugin->identifier();
        // A second plug-in with a known identifier is dropped before it is loaded, and no problem
        // is recorded for it.
        if (!plugin->isImageEffect() || findIdentifierLoaded(identifier) != nullptr) continue;
        const OfxStatus loaded = plugin->load();
        // When load fails, describe is not called and the load status is the one reported.
        const OfxStatus described = succeeded(loaded) ? plugin->describe() : loaded;
        if (!succeeded(described)) {
            problems_.push_back(identifier + " in " + bundle.string() + " did not load (" +
                                host::statusName(described) + ")");
            continue;
        }
        const host::PropertySet& properties = plugin->descriptor().properties();
        CatalogEntry entry;
        entry.bundle = bundle;
        entry.identifier = identifier;
        entry.bundleName = bundleName;
        entry.label = properties.getString(kOfxPropLabel);
        entry.shortName = shortNameOf(identifier, entry.label);
        entry.group = properties.getString(kOfxImageEffectPluginPropGrouping);
        entry.contexts = plugin->supportedContexts();
        // The property is optional; an effect that does not define it is shown.
        entry.hidden = properties.has(kOfxCorvaneImageEffectHidden) &&
                       properties.getInt(kOfxCorvaneImageEffectHidden) != 0;
        entry.plugin = std::move(plugin);
        // Appending to a deque leaves its elements where they are, so entries handed out by find
        // stay valid as more bundles load.
        entries_.push_back(std::move(entry));
    }
}

const CatalogEntry* PluginCatalog::findLoaded(std::string_view name) const
{
    // An exact identifier goes first, so that an earlier entry with a looser match cannot hide it.
    // Among looser matches the earliest loaded entry wins.
    if (const CatalogEntry* entry = findIdentifierLoaded(name)) return entry;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        const auto same = [&](const std::string& known) { return equalsIgnoringCase(known, name); };
        if (std::any_of(names.begin(), names.end(), same)) return &entry;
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
    if (const CatalogEntry* entry = findLoaded(name)) return *entry;
    // The bundle the name points to, alone, when one does.
    for (const auto& bundle : bundles_) {
        if (!namesBundle(name, bundle) || loaded_.contains(bundle)) continue;
        // Marks where this bundle's problems begin: with two recorded before, the first new one is
        // problems_[2], which the error below quotes.
        const std::size_t problemsBefore = problems_.size();
        load(bundle);
        if (const CatalogEntry* entry = findLoaded(name)) return *entry;
        // A fitting bundle that recorded a problem ends the search with that reason; one that
        // loaded cleanly but holds no match lets it go on.
        if (problems_.size() > problemsBefore) {
            throw std::runtime_error("cannot use " + std::string(name) + ": " +
                                     problems_[problemsBefore]);
        }
    }
    // A label or identifier need not resemble its bundle's file name, so the rest must be loaded
    // before the name can be called unknown.
    loadAll();
    if (const CatalogEntry* entry = findLoaded(name)) return *entry;

    std::vector<std::string> suggestions;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        if (!nearMatches(name, names).empty()) suggestions.push_back(entry.shortName);
    }
    std::string message = "unknown plug-in \"" + printable(name) + "\"" + didYouMean(suggestions);
    message += entries_.empty() ? "; no plug-ins were found (see --plugin-path)"
                                : " (vekt-render list shows them all)";
    if (!problems_.empty()) {
        message += "; " + std::to_string(problems_.size()) +
                   (problems_.size() == 1 ? " plug-in" : " plug-ins") +
                   " could not be loaded (vekt-render list names them)";
    }
    throw UnknownPluginError(message);
}

// Matches the exact identifier only, case included, and returns null instead of throwing. A miss
// costs a full load, as no bundle is picked by file name here.
const CatalogEntry* PluginCatalog::findIdentifier(std::string_view identifier)
{
    if (const CatalogEntry* entry = findIdentifierLoaded(identifier)) return entry;
    loadAll();
    return findIdentifierLoaded(identifier);
}

}  // namespace vekt::cli
