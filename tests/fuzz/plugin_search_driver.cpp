/*
 * Builds a scratch tree from pairs of bytes, searches it with host::searchBundles under tight
 * limits, and checks each bundle reported. Tree keeps a cursor folder: each step creates something
 * there or moves the cursor. The tree must outlive the checks, since they resolve the reported
 * paths on disk.
 */
#include "tests/fuzz/plugin_search_driver.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "host/plugin_search.h"

namespace vekt::fuzzing {

namespace {

namespace fs = std::filesystem;

// Names a tree may hold: bundles, hidden ones, plain folders, names that only look alike.
const char* const kNames[] = {"a", "b", "x.ofx.bundle", "@hidden", "@y.ofx.bundle", ".ofx.bundle", "c.ofx",
                              "d.bundle", "Contents", "e.ofx.bundle"};
// Where links in the tree may lead: up it, to its top, out of it, into the kernel's own.
enum class Link { Parent, Top, Outside, Proc, Self };

// current_ is top_ or a real folder below it, and depth_ counts the levels between them.
class Tree {
public:
    Tree()
    {
        std::string pattern = (fs::temp_directory_path() / "vekt-search-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        top_ = pattern;
        current_ = top_;
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree()
    {
        std::error_code ignored;
        fs::remove_all(top_, ignored);  // removes links, never what they lead to
    }

    const fs::path& top() const { return top_; }

    // File system errors are dropped, so a step that cannot be done, such as making a folder where
    // a file stands, is passed over. For example, the bytes 0 and 12 make "x.ofx.bundle" (12 % 10
    // = 2) and move into it.
    void apply(std::uint8_t operation, std::uint8_t argument)
    {
        std::error_code ignored;
        const fs::path named = current_ / kNames[argument % std::size(kNames)];
        switch (operation % 5) {
        case 0:
            fs::create_directory(named, ignored);
            // A folder that already existed is entered too, but a link is not, since following one
            // could take the cursor out of the tree. The bound of 24 still lets trees go well past
            // the search's own depth limit of 6.
            if (depth_ < 24 && fs::is_directory(named, ignored) && !fs::is_symlink(named, ignored)) {
                current_ = named;
                ++depth_;
            }
            break;
        case 1:
            if (current_ != top_) {
                current_ = current_.parent_path();
                --depth_;
            }
            break;
        // The same argument picks the name and the target, and 10 names divide evenly by 5
        // targets, so a given name gets the same kind of link each time: "x.ofx.bundle", at index
        // 2, leads Outside.
        case 2: fs::create_directory_symlink(target(static_cast<Link>(argument % 5)), named, ignored); break;
        case 3: std::ofstream(named) << "not a plug-in"; break;
        default: fs::create_directories(named / "Contents" / "Linux-x86-64", ignored); break;
        }
    }

private:
    fs::path target(Link link) const
    {
        switch (link) {
        case Link::Parent: return current_.parent_path();
        case Link::Top: return top_;
        case Link::Outside: return fs::temp_directory_path();
        case Link::Proc: return "/proc/self";
        case Link::Self: return current_;
        }
        return top_;
    }

    fs::path top_;
    fs::path current_;
    int depth_ = 0;
};

}  // namespace

std::vector<std::string> driveSearch(std::span<const std::uint8_t> data, std::size_t* bundlesFound)
{
    Tree tree;
    // Two bytes make a step, an odd last byte is ignored, and at most 200 steps are applied.
    for (std::size_t i = 0; i + 1 < data.size() && i < 400; i += 2) tree.apply(data[i], data[i + 1]);

    host::SearchLimits limits;
    limits.depth = 6;
    limits.folders = 300;
    limits.bundles = 40;
    limits.time = std::chrono::milliseconds(2'000);
    const auto started = std::chrono::steady_clock::now();
    // The second root lies inside the first, and may be missing or a link, so a bundle below "a"
    // can be reached from both and must still be reported once.
    const host::BundleSearch found = host::searchBundles({tree.top(), tree.top() / "a"}, limits);
    const auto took = std::chrono::steady_clock::now() - started;

    if (bundlesFound != nullptr) *bundlesFound = found.bundles.size();
    std::vector<std::string> broken;
    // The slack allows 5 seconds for a limit of 2, so that a slow machine does not count as a
    // broken rule.
    if (took > limits.time * 2 + std::chrono::seconds(1)) broken.push_back("the search overran its time");
    if (found.bundles.size() > limits.bundles) broken.push_back("more bundles than the limit");
    std::set<fs::path> seen;
    std::error_code error;
    const fs::path top = fs::canonical(tree.top(), error);
    for (const fs::path& bundle : found.bundles) {
        const std::string name = bundle.filename().string();
        // A name that is the suffix alone, with nothing before it, does not count as a bundle.
        if (!name.ends_with(".ofx.bundle") || name == ".ofx.bundle") {
            broken.push_back("not a bundle: " + bundle.string());
        }
        // This compares path text without resolving links, so a bundle reached through a link in
        // the tree counts as inside it.
        const fs::path relative = bundle.lexically_relative(tree.top());
        if (relative.empty() || relative.begin()->string() == "..") {
            broken.push_back("a bundle outside the searched folders: " + bundle.string());
        }
        // Every part of the path is tested, so a bundle inside "@hidden" is caught as well as one
        // named "@y.ofx.bundle".
        for (const auto& part : relative) {
            if (part.string().starts_with('@')) broken.push_back("a hidden bundle or folder: " + bundle.string());
        }
        // Resolving links gives two routes to one bundle the same path, so the set catches the
        // repeat. A path that cannot be resolved skips this check and the next.
        const fs::path real = fs::canonical(bundle, error);
        if (!error && !seen.insert(real).second) broken.push_back("a bundle found twice: " + bundle.string());
        if (!error && real.string().starts_with("/proc")) broken.push_back("a bundle in /proc: " + bundle.string());
    }
    return broken;
}

}  // namespace vekt::fuzzing
