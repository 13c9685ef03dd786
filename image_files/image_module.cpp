// The program's side of the image-file module: finds it, loads it once and forwards the
// functions of image_files/image_files.h to it.
#include "image_files/image_module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace vekt::image_files {

namespace {

// An address inside the executable or library this code is linked into.
const char kThisCode = 0;

// The folder of the executable or library holding this code, or nullopt when the loader knows
// it only by a relative name.
std::optional<std::filesystem::path> folderOfThisCode()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(&kThisCode, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path file;
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        // The executable, which the loader knows only by the name it was started under.
        std::error_code error;
        file = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
    } else {
        file = map->l_name;
    }
    if (!file.is_absolute()) return std::nullopt;
    return file.lexically_normal().parent_path();
}

bool isWithin(const std::filesystem::path& folder, const std::filesystem::path& tree)
{
    const std::filesystem::path normalTree = tree.lexically_normal();
    const std::filesystem::path normalFolder = folder.lexically_normal();
    const auto treeEnd = std::mismatch(normalTree.begin(), normalTree.end(), normalFolder.begin(),
                                       normalFolder.end())
                             .first;
    // A trailing separator leaves an empty last element.
    return treeEnd == normalTree.end() ||
           (std::next(treeEnd) == normalTree.end() && treeEnd->empty());
}

struct LoadedModule {
    const ImageModuleFunctions* functions = nullptr;
    std::string problem;
};

std::string loaderError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "the loader gave no reason";
}

LoadedModule loadFrom(const std::filesystem::path& file)
{
    const std::string cannot =
        "cannot load " + file.string() + ", which reads and writes image files: ";
    dlerror();
    // Never closed: the image library's threads and caches live until the program ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, cannot + loaderError()};
    using Entry = const ImageModuleFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kImageModuleEntry));
    if (entry == nullptr) return {nullptr, cannot + loaderError()};
    const ImageModuleFunctions* functions = entry();
    if (functions == nullptr || functions->size != sizeof(ImageModuleFunctions) ||
        std::string_view(functions->build) != VEKT_IMAGE_MODULE_BUILD) {
        return {nullptr, cannot + "it belongs to another build of vekt-render"};
    }
    return {functions, {}};
}

LoadedModule load()
{
    const std::vector<std::filesystem::path> candidates = imageModuleCandidates();
    if (candidates.empty()) {
        return {nullptr, std::string("cannot find ") + kImageModuleFile +
                             ", which reads and writes image files: the program cannot tell "
                             "which folder it runs from"};
    }
    // The first that is there is the one installed with this code.
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return loadFrom(candidate);
    }
    LoadedModule missing = loadFrom(candidates.front());
    std::string elsewhere;
    for (auto other = candidates.begin() + 1; other != candidates.end(); ++other) {
        elsewhere += (elsewhere.empty() ? "" : ", ") + other->string();
    }
    if (!elsewhere.empty()) missing.problem += " (nor is it at " + elsewhere + ")";
    return missing;
}

const LoadedModule& loaded()
{
    // Thread-safe: a second caller waits until the first has finished loading.
    static const LoadedModule module = load();
    return module;
}

}  // namespace

std::vector<std::filesystem::path> imageModuleCandidates()
{
    std::vector<std::filesystem::path> candidates;
    const std::optional<std::filesystem::path> folder = folderOfThisCode();
    if (!folder) return candidates;
    candidates.push_back(*folder / kImageModuleFile);
    candidates.push_back(folder->parent_path() / "lib" / "vekt" / kImageModuleFile);
    // Programs and tests of the build tree use the module built beside vekt-render; an
    // installed program never looks into a build tree.
    if (isWithin(*folder, VEKT_BUILD_TREE_DIR)) {
        candidates.push_back(std::filesystem::path(VEKT_BUILD_PROGRAM_DIR) / kImageModuleFile);
    }
    std::vector<std::filesystem::path> distinct;
    for (auto& candidate : candidates) {
        candidate = candidate.lexically_normal();
        if (std::find(distinct.begin(), distinct.end(), candidate) == distinct.end()) {
            distinct.push_back(candidate);
        }
    }
    return distinct;
}

const ImageModuleFunctions& imageModule()
{
    const LoadedModule& module = loaded();
    if (module.functions == nullptr) throw ImageModuleError(module.problem);
    return *module.functions;
}

std::optional<ImageWindows> readWindows(const std::filesystem::path& path)
{
    return imageModule().readWindows(path);
}

LoadedImage readImage(const std::filesystem::path& path)
{
    return imageModule().readImage(path);
}

LoadedImage readImage(const std::filesystem::path& path, host::Image spare)
{
    return imageModule().readImageInto(path, std::move(spare));
}

std::optional<std::string> sizeProblem(long long width, long long height)
{
    return imageModule().sizeProblem(width, height);
}

host::PixelDepth depthHeld(const std::filesystem::path& path, host::PixelDepth depth)
{
    return imageModule().depthHeld(path, depth);
}

void checkWritable(const std::filesystem::path& path)
{
    imageModule().checkWritable(path);
}

EncodedImage encodeImage(const std::filesystem::path& path, const host::Image& image,
                         const WriteSettings& settings)
{
    return imageModule().encodeImage(path, image, settings);
}

std::vector<std::byte> encodeImage(const std::filesystem::path& path, const host::Image& image,
                                   bool straightAlpha)
{
    return imageModule().encodeImageAtDefaults(path, image, straightAlpha);
}

void writeFile(const std::filesystem::path& path, std::span<const std::byte> bytes)
{
    imageModule().writeFile(path, bytes);
}

void useCoresForFiles(int cores, int filesAtOnce)
{
    imageModule().useCoresForFiles(cores, filesAtOnce);
}

std::optional<double> readFramesPerSecond(const std::filesystem::path& path)
{
    return imageModule().readFramesPerSecond(path);
}

std::optional<std::size_t> readDecodedBytes(const std::filesystem::path& path)
{
    return imageModule().readDecodedBytes(path);
}

WrittenImage writeImage(const std::filesystem::path& path, const host::Image& image,
                        const WriteSettings& settings)
{
    return imageModule().writeImage(path, image, settings);
}

void writeImage(const std::filesystem::path& path, const host::Image& image, bool straightAlpha)
{
    imageModule().writeImageAtDefaults(path, image, straightAlpha);
}

DeviceImageLimit::DeviceImageLimit(const host::DeviceInfo& device)
{
    imageModule().limitToDevice(&device);
}

// The constructor's call loaded the module.
DeviceImageLimit::~DeviceImageLimit()
{
    imageModule().limitToDevice(nullptr);
}

host::Image unpremultipliedAsPngHolds(const host::Image& premultiplied)
{
    return imageModule().unpremultipliedAsPngHolds(premultiplied);
}

}  // namespace vekt::image_files
