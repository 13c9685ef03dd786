// The effects Python reaches: one host for the process, the plug-ins it finds, and an effect
// with an instance per context it has rendered in.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "front/catalog.h"
#include "host/host.h"
#include "host/image.h"
#include "host/instance.h"

namespace vekt::python {

namespace nb = nanobind;

// A failed render, with the OpenCL build log when the program did not build.
class RenderFailure : public std::runtime_error {
public:
    RenderFailure(const std::string& message, std::string buildLog)
        : std::runtime_error(message), buildLog_(std::move(buildLog))
    {
    }
    const std::string& buildLog() const { return buildLog_; }

private:
    std::string buildLog_;
};

// The host and the catalogs of the folders asked for, made when first needed and kept for the
// process, so that each effect's program is built once.
class Registry {
public:
    // The bundles inside the package, found before those of the standard folder.
    explicit Registry(std::filesystem::path packagedPlugins);

    // The host, opened on the device VEKT_OPENCL_DEVICE names (the first whose name contains
    // it), else on the first device.
    host::Host& host();
    // Opens the host on the first device whose name contains `name`; one already open must be
    // on that device, since plug-ins are given one host a process. Throws ShapeError naming the
    // devices when none fits.
    void chooseDevice(const std::string& name);
    // The plug-ins of `extra`, then OFX_PLUGIN_PATH, the package's and the standard folder.
    front::PluginCatalog& catalog(const std::vector<std::filesystem::path>& extra);
    std::mutex& mutex() { return mutex_; }

private:
    std::filesystem::path packagedPlugins_;
    std::mutex mutex_;
    std::unique_ptr<host::Host> host_;
    std::map<std::vector<std::filesystem::path>, std::unique_ptr<front::PluginCatalog>> catalogs_;
};

// One setting as vekt-render's --set takes it: NAME=VALUE, or NAME@TIME=VALUE.
struct Setting {
    std::string name;
    std::optional<double> time;
    std::string value;
};

struct RenderCall {
    // Clip name to array, sequence or callable.
    std::map<std::string, nb::object> inputs;
    std::optional<std::pair<int, int>> size;
    double time = 0.0;
    std::optional<std::string> depth;
    std::vector<Setting> settings;
    std::optional<nb::object> out;
    // "images" or "buffers": the OpenCL form the host hands; its own choice when absent.
    std::optional<std::string> openCL;
};

// One input of a render, and what the host had said and failed before one.
struct Input;
struct HostMarks;

class Effect {
public:
    Effect(std::shared_ptr<Registry> registry, const front::CatalogEntry& entry);
    ~Effect();

    const front::CatalogEntry& entry() const { return entry_; }
    // The parameters of the effect's preferred context, as dictionaries.
    nb::list params();
    nb::object render(const RenderCall& call);

private:
    host::Instance& instanceFor(const std::string& context);
    void applySettings(host::Instance& instance, const std::vector<Setting>& settings);
    // The render window: the inputs' size, or the generator's; ShapeError beyond what the
    // host and the device hold.
    host::Bounds windowFor(const RenderCall& call, const std::vector<Input>& inputs);
    // Renders with the inputs connected for the call only; the GIL is let go meanwhile.
    host::RenderOutcome renderFrame(host::Instance& instance, std::vector<Input>& inputs,
                                    host::Bounds window, host::PixelDepth depth, double time,
                                    host::OpenCLForm form);
    // Throws RenderFailure with the first cause the host or the effect gave.
    void checkOutcome(const host::RenderOutcome& outcome, const HostMarks& before, double time);
    // A host image for a clip's still frame of this size and depth: one of two kept per clip,
    // the one the host no longer holds, so that a steady stream of frames allocates nothing and
    // each new frame still counts as new.
    std::shared_ptr<host::Image> stillImage(const std::string& clip, host::PixelDepth depth,
                                            int width, int height);

    std::shared_ptr<Registry> registry_;
    const front::CatalogEntry& entry_;
    std::mutex mutex_;
    std::atomic<std::thread::id> renderingThread_;
    std::map<std::string, std::unique_ptr<host::Instance>> instances_;
    std::map<std::string, std::array<std::shared_ptr<host::Image>, 2>> stills_;
};

}  // namespace vekt::python
