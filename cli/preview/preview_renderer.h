// Renders what the preview page asks for through our host, one frame at a time, keeping each
// effect's instance (and so its OpenCL program and device images) from one render to the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/catalog.h"
#include "cli/preview/allowed_files.h"
#include "cli/preview/preview_inputs.h"
#include "cli/session.h"
#include "host/image.h"
#include "host/instance.h"

namespace vekt::cli::preview {

// What the page asks for: an effect, its inputs by name, a generator's size, a frame and the
// parameter values as --set takes them ("NAME=VALUE").
struct PreviewRequest {
    std::string effect;
    std::vector<std::string> inputs;  // one for a filter, two (from, to) for a transition
    std::string size;                 // a generator's, "1920x1080"
    int frame = 0;
    std::vector<std::string> settings;
};

// 8-bit RGBA, rows top to bottom, as a browser draws them.
struct DisplayFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct PreviewResult {
    DisplayFrame frame;
    double renderMilliseconds = 0.0;
    // The vekt-render command line that writes this frame.
    std::string command;
};

// Which options the command line shown to the user repeats, so that it finds the same
// plug-ins and device.
struct CommandOptions {
    std::vector<std::filesystem::path> pluginPaths;
    std::string device;
};

// The page's request is invalid: an unknown effect, a missing input, a bad value.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PreviewRenderer {
public:
    PreviewRenderer(Session& session, const AllowedFiles& files, CommandOptions command);

    // The effects the page offers, with their parameters as the plug-ins describe them, the
    // inputs it may choose, the OpenCL device and how many OpenCL programs have been built.
    nlohmann::json description();

    // Throws BadRequest, RefusedPath, ParameterError, FileError or RenderError. Renders one
    // at a time.
    PreviewResult render(const PreviewRequest& request);
    // An input's frame as it is read.
    DisplayFrame source(const std::string& input, int frame);

private:
    struct Effect {
        const CatalogEntry* entry;
        std::string context;
    };

    const Effect& effect(const std::string& name) const;
    host::Instance& instance(const Effect& effect);
    std::string commandLine(const Effect& effect, const PreviewRequest& request,
                            const std::vector<std::shared_ptr<PreviewInput>>& inputs,
                            const std::vector<std::string>& settings, host::PixelDepth depth) const;

    Session& session_;
    const AllowedFiles& files_;
    CommandOptions command_;
    std::vector<Effect> effects_;
    std::mutex rendering_;
    std::map<std::string, std::unique_ptr<host::Instance>> instances_;
    DecodedFrames decoded_;
};

}  // namespace vekt::cli::preview
