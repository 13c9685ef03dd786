// The extension module behind `import vekt`: the catalog, effects and renders of our host.
#include <filesystem>

#include <nanobind/nanobind.h>
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/map.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "front/contexts.h"
#include "front/frame_range.h"
#include "front/text.h"
#include "host/opencl.h"
#include "python/effect.h"
#include "python/errors.h"
#include "python/frames.h"

namespace nb = nanobind;
using namespace vekt;

namespace {

// Binds the plug-in host to Python as the extension module _vekt. Python must call _set_up first:
// listing plug-ins, making an effect and choosing or naming the device go through registry(),
// which throws while gRegistry is empty. An effect is made from the catalog entry findEntry
// returns and then renders by itself. Failures leave the bound functions as C++ exceptions, which
// the translator registered in NB_MODULE turns into Python ones. _tear_down drops only the
// module's share of the registry.
std::shared_ptr<python::Registry> gRegistry;

// Takes no lock: callers hold the registry's mutex() themselves while they use its catalog or
// host. Before _set_up and after _tear_down this ends in Python's RuntimeError.
python::Registry& registry()
{
    if (!gRegistry) throw std::runtime_error("vekt has not been set up");
    return *gRegistry;
}

// What vekt-render says of a name no plug-in has, in the module's words: near matches, and
// where the list of them all is.
std::string unknownPlugin(front::PluginCatalog& catalog, const std::string& name)
{
    std::vector<std::string> suggestions;
    // An entry is compared under four names but suggested once, by its short name, so a slip in a
    // label still leads to the short name.
    for (const front::CatalogEntry& entry : catalog.entries()) {
        const std::vector<std::string> names = {entry.shortName, entry.identifier, entry.bundleName,
                                                entry.label};
        if (!front::nearMatches(name, names).empty()) suggestions.push_back(entry.shortName);
    }
    std::string message = "unknown plug-in \"" + name + "\"" + front::didYouMean(suggestions);
    message += catalog.entries().empty() ? "; no plug-ins were found (see plugin_path=)"
                                         : " (vekt.plugins() lists them all)";
    // Added whether or not entries were found, since the plug-in asked for may be among those that
    // failed. One problem reads "1 plug-in", two read "2 plug-ins".
    if (!catalog.problems().empty()) {
        const std::size_t count = catalog.problems().size();
        message += "; " + std::to_string(count) + (count == 1 ? " plug-in" : " plug-ins") +
                   " could not be loaded (vekt.plugin_problems() names them)";
    }
    return message;
}

// Sorts the catalog's failures into the exceptions translateErrors knows. The entry is returned by
// reference and used after the lock is let go, so the catalog must keep it in place.
const front::CatalogEntry& findEntry(const std::string& name,
                                     const std::vector<std::filesystem::path>& folders)
{
    std::lock_guard lock(registry().mutex());
    front::PluginCatalog& catalog = registry().catalog(folders);
    // Counted before the search, because find() may load a bundle and note a problem. If the count
    // goes from 2 to 3 meanwhile, the runtime error below is a load failure; if it stays at 2, the
    // error goes on unchanged.
    const std::size_t problems = catalog.problems().size();
    try {
        return catalog.find(name);
    } catch (const front::UnknownPluginError&) {
        // The lock is declared outside the try, so it is still held here while unknownPlugin reads
        // the catalog.
        throw python::UnknownName(unknownPlugin(catalog, name), python::UnknownName::Kind::Plugin);
    } catch (const front::UnusablePluginError& error) {
        // Found, and refused when the folders were searched: it asks for what this host lacks.
        throw python::PluginFailure(error.what());
    } catch (const std::runtime_error& error) {
        // The bundle the name points to was found and failed to load, which the catalog noted.
        if (catalog.problems().size() > problems) throw python::PluginFailure(error.what());
        throw;
    }
}

// Shared by _plugins and an effect's info, so both give the same keys. It makes Python objects, so
// call it with the GIL held and the registry's mutex released.
nb::dict describeEntry(const front::CatalogEntry& entry)
{
    nb::dict row;
    row["short_name"] = entry.shortName;
    row["identifier"] = entry.identifier;
    row["bundle_name"] = entry.bundleName;
    row["label"] = entry.label;
    row["group"] = entry.group;
    nb::list contexts;
    for (const std::string& context : entry.contexts) contexts.append(front::contextName(context));
    row["contexts"] = contexts;
    row["hidden"] = entry.hidden;
    row["bundle"] = entry.bundle.string();
    row["opencl"] = entry.plugin->rendersWithOpenCL();
    return row;
}

// Raises the package's own exception classes, which vekt/_errors.py defines.
void raise(const char* name, const char* message, const std::string* buildLog = nullptr)
{
    nb::object errors = nb::module_::import_("vekt._errors");
    nb::object type = errors.attr(name);
    nb::object error = type(message);
    // With a null pointer the attribute is left as the class made it. An empty log is set as None,
    // so a render failure carries either text or None.
    if (buildLog != nullptr) {
        error.attr("build_log") = buildLog->empty() ? nb::none() : nb::cast(*buildLog);
    }
    PyErr_SetObject(type.ptr(), error.ptr());
}

// Each of the host's failures as the package's own exception, or Python's for misused arguments.
void translateErrors()
{
    // An exception with no handler here passes out of the lambda again, and nanobind then tries
    // its other translators; std::runtime_error becomes RuntimeError that way. Each handler must
    // leave a Python error set, as raise() does with PyErr_SetObject.
    nb::register_exception_translator([](const std::exception_ptr& thrown, void*) {
        try {
            std::rethrow_exception(thrown);
        } catch (const python::UnknownName& error) {
            raise(error.kind() == python::UnknownName::Kind::Plugin ? "UnknownPluginError"
                                                                    : "UnknownParameterError",
                  error.what());
        } catch (const python::PluginFailure& error) {
            raise("PluginError", error.what());
        } catch (const python::RenderFailure& error) {
            raise("RenderError", error.what(), &error.buildLog());
        } catch (const python::ShapeError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const python::KindError& error) {
            PyErr_SetString(PyExc_TypeError, error.what());
        } catch (const host::PluginError& error) {
            raise("RenderError", error.what(), nullptr);
        }
    });
}

// The host the module keeps, and the plug-ins it finds.
void bindHost(nb::module_& module)
{
    module.def(
        "_set_up",
        [](const std::filesystem::path& packagedPlugins) {
            // A second call keeps the registry there is and ignores its folder; after _tear_down a
            // call makes a new one.
            if (!gRegistry) gRegistry = std::make_shared<python::Registry>(packagedPlugins);
        },
        nb::arg("packaged_plugins"));

    // The host goes before the process exits: OpenCL drivers tear themselves down at exit, and
    // the host's OpenCL objects must be released before that. Effects still alive keep it.
    module.def("_tear_down", [] { gRegistry.reset(); });

    module.def(
        "_plugins",
        [](const std::vector<std::filesystem::path>& folders) {
            std::unique_lock lock(registry().mutex());
            front::PluginCatalog& catalog = registry().catalog(folders);
            // The catalog is kept as it is; Python objects are made once the lock is let go,
            // since making one may collect an Effect, whose destruction takes the lock.
            lock.unlock();
            nb::list rows;
            for (const front::CatalogEntry& entry : catalog.entries())
                rows.append(describeEntry(entry));
            nb::list problems;
            for (const std::string& problem : catalog.problems()) problems.append(problem);
            return nb::make_tuple(rows, problems);
        },
        nb::arg("folders"));
}

void bindDevices(nb::module_& module)
{
    // Asks the host directly, without the registry, so it works before _set_up.
    module.def("_devices", [] {
        nb::list rows;
        for (const host::DeviceInfo& device : host::listDevices()) {
            rows.append(nb::make_tuple(device.name, device.platformName));
        }
        return rows;
    });

    module.def(
        "_choose_device",
        [](const std::string& name) {
            std::lock_guard lock(registry().mutex());
            registry().chooseDevice(name);
        },
        nb::arg("name"));

    // None when the host has no compute context; otherwise device A on platform B reads "A (B)".
    module.def("_device", []() -> std::optional<std::string> {
        std::lock_guard lock(registry().mutex());
        const host::ComputeContext* compute = registry().host().compute();
        if (compute == nullptr) return std::nullopt;
        return compute->deviceName() + " (" + compute->platformName() + ")";
    });
}

void bindEffect(nb::module_& module)
{
    nb::class_<python::Setting>(module, "_Setting")
        .def(nb::init<>())
        .def_rw("name", &python::Setting::name)
        .def_rw("time", &python::Setting::time)
        .def_rw("value", &python::Setting::value);

    nb::class_<python::Effect>(module, "_Effect")
        .def(
            "__init__",
            [](python::Effect* self, const std::string& name,
               const std::vector<std::filesystem::path>& folders) {
                // Looked up before anything is built, so an unknown name throws with self still
                // unconstructed. It has also been through registry(), so gRegistry is set on the
                // next line.
                const front::CatalogEntry& entry = findEntry(name, folders);
                // nanobind hands __init__ raw storage, so the effect is built in place. It gets
                // the shared pointer, not registry()'s reference, so that it can keep the host
                // past _tear_down.
                new (self) python::Effect(gRegistry, entry);
            },
            nb::arg("name"), nb::arg("folders"))
        .def_prop_ro("info", [](python::Effect& self) { return describeEntry(self.entry()); })
        .def("params", &python::Effect::params)
        .def(
            "render",
            [](python::Effect& self, std::map<std::string, nb::object> inputs,
               std::optional<std::pair<int, int>> size, double time,
               std::optional<std::string> depth, std::vector<python::Setting> settings,
               std::optional<nb::object> out, std::optional<std::string> openCL) {
                // The arguments arrive by value, so moving them saves copies. Only opencl has a
                // default: Python must pass the other six, with None allowed for size, depth and
                // out.
                python::RenderCall call;
                call.inputs = std::move(inputs);
                call.size = size;
                call.time = time;
                call.depth = std::move(depth);
                call.settings = std::move(settings);
                call.out = std::move(out);
                call.openCL = std::move(openCL);
                return self.render(call);
            },
            nb::arg("inputs"), nb::arg("size").none(), nb::arg("time"), nb::arg("depth").none(),
            nb::arg("settings"), nb::arg("out").none(), nb::arg("opencl").none() = nb::none());
}

}  // namespace

// Importing creates no registry; that waits for _set_up.
NB_MODULE(_vekt, module)
{
    module.attr("__version__") = VEKT_VERSION;
    module.attr("_largest_frame") = front::kLargestFrameNumber;
    translateErrors();
    bindHost(module);
    bindDevices(module);
    bindEffect(module);
}
