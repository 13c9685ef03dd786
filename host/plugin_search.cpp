/*
 * Builds the list of folders to look in and walks them depth first for bundle folders. One walk
 * object serves a whole call: it takes the named folders in turn, resolves each folder it meets to
 * its real path, and lists the subfolders, which are either kept as bundles or walked in turn. The
 * set of real paths carries over from one named folder to the next, while the deadline, the folder
 * count and the stop reason start afresh. A missing or unreadable folder is passed over without a
 * note.
 */
#include "host/plugin_search.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>

namespace vekt::host {

// Empty entries are dropped, so "/a::/b" gives /a, /b and then the standard folder, which is added
// even when the variable is unset.
std::vector<std::filesystem::path> standardPluginFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("OFX_PLUGIN_PATH")) {
        std::istringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');) {
            if (!folder.empty()) folders.emplace_back(folder);
        }
    }
    folders.emplace_back(kStandardPluginFolder);
    return folders;
}

namespace {

bool isBundle(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const std::string suffix = ".ofx.bundle";
    // Strictly longer, so that a folder called just ".ofx.bundle" does not count and the
    // subtraction cannot wrap.
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each real folder is searched once, however many links lead to it, so that a link to a
// folder above it ends the walk instead of repeating it for ever.
class BundleWalk {
public:
    explicit BundleWalk(const SearchLimits& limits) : limits_(limits) {}

    // Each folder named has the limits to itself, so that a vast one does not take the search
    // of the others with it.
    void search(const std::filesystem::path& folder)
    {
        stopped_.clear();
        tooDeep_ = false;
        visited_ = 0;
        deadline_ = std::chrono::steady_clock::now() + limits_.time;
        collect(folder, 0);
        if (!stopped_.empty()) {
            notes_.push_back("the search of " + folder.string() + " stopped at " + stopped_ +
                             "; bundles beyond it are not used (name their own folder to "
                             "search it)");
        } else if (tooDeep_) {
            notes_.push_back("the search of " + folder.string() + " went no deeper than " +
                             std::to_string(limits_.depth) + " folders; bundles below that are "
                             "not used (name their own folder to search it)");
        }
    }

    BundleSearch result() && { return {std::move(bundles_), std::move(notes_)}; }

private:
    // Links are followed wherever they lead (a vendor's folder linked into the standard one is
    // common), but not into the kernel's own file systems, which hold no plug-ins but links into
    // every process.
    static bool searchable(const std::filesystem::path& real)
    {
        for (const char* pseudo : {"/proc", "/sys", "/dev"}) {
            const std::filesystem::path top(pseudo);
            // The added slash limits the match to what lies under the folder: "/dev/shm" is
            // refused, "/devices" is not.
            if (real == top || real.string().starts_with(top.string() + "/")) return false;
        }
        return true;
    }

    bool stop(std::string why)
    {
        if (stopped_.empty()) stopped_ = std::move(why);
        return true;
    }

    bool exhausted()
    {
        // A reason stays set until the next named folder, so each pending collect returns at its
        // next check and the whole recursion unwinds.
        if (!stopped_.empty()) return true;
        if (visited_ >= limits_.folders) {
            return stop(std::to_string(limits_.folders) + " folders");
        }
        if (bundles_.size() >= limits_.bundles) {
            return stop(std::to_string(limits_.bundles) + " bundles");
        }
        if (std::chrono::steady_clock::now() >= deadline_) {
            return stop(std::to_string(limits_.time.count() / 1000) + " seconds");
        }
        return false;
    }

    void collect(const std::filesystem::path& folder, int depth)
    {
        if (exhausted()) return;
        // The named folder is depth 0, so with a limit of 12 a folder twelve levels down is still
        // listed and one at thirteen only sets the mark. Unlike a stop, this ends one branch and
        // not the search.
        if (depth > limits_.depth) {
            tooDeep_ = true;
            return;
        }
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(folder, error);
        if (error || !searchable(real) || !seen_.insert(real).second) return;
        ++visited_;
        std::filesystem::directory_iterator entries(folder, error);
        if (error) return;
        std::vector<std::filesystem::path> children;
        for (const auto& entry : entries) {
            if (children.size() >= limits_.folders) break;
            if (entry.is_directory(error)) children.push_back(entry.path());
        }
        // Directory order is unspecified; sorting makes the order of the bundles repeatable.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            if (exhausted()) return;
            // Tested before the bundle check, so that the '@' rule covers plain folders and
            // bundles alike.
            if (child.filename().string().starts_with('@')) continue;
            if (!isBundle(child)) {
                collect(child, depth + 1);
                continue;
            }
            // The real path serves only to spot a repeat; the path kept is the one the walk came
            // by, so of two links to one bundle the first met is used.
            const std::filesystem::path bundle = std::filesystem::canonical(child, error);
            if (!error && seen_.insert(bundle).second) bundles_.push_back(child);
        }
    }

    SearchLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t visited_ = 0;
    std::string stopped_;
    bool tooDeep_ = false;
    std::set<std::filesystem::path> seen_;
    std::vector<std::filesystem::path> bundles_;
    std::vector<std::string> notes_;
};

}  // namespace

BundleSearch searchBundles(const std::vector<std::filesystem::path>& folders,
                           const SearchLimits& limits)
{
    BundleWalk walk(limits);
    for (const auto& folder : folders) walk.search(folder);
    return std::move(walk).result();
}

std::vector<std::filesystem::path> findBundles(const std::vector<std::filesystem::path>& folders)
{
    return searchBundles(folders).bundles;
}

}  // namespace vekt::host
