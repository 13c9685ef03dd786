// Renders what the preview page asks for through our host, one frame at a time, keeping each
// effect's instance (and so its OpenCL program and device images) from one render to the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "front/catalog.h"
#include "front/session.h"
#include "host/image.h"
#include "host/instance.h"
#include "preview/allowed_files.h"
#include "preview/display_view.h"
#include "preview/preview_inputs.h"
#include "preview/scopes.h"

namespace vekt::preview {

// What the page asks for: an effect, its inputs by name, a generator's size, a frame and the
// parameter values as --set takes them ("NAME=VALUE").
struct PreviewRequest {
    std::string effect;
    std::vector<std::string> inputs;  // one for a filter, two (from, to) for a transition
    std::string size;                 // a generator's, "1920x1080"
    int frame = 0;
    std::vector<std::string> settings;
    ViewSettings view;        // how a float or half frame is shown
    bool withSource = false;  // the first input's frame as shown, with the result
    bool scopes = false;      // the scopes of each frame answered
    // Every step-th pixel of every step-th row shown, at least: the fraction of the frame's
    // size the page shows it at while playing.
    int step = 1;
    bool frameRate = false;  // the rate the first input's file states
};

// 8-bit RGBA, rows top to bottom, as a browser draws them.
struct DisplayFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Every step-th pixel of every step-th row of a frame this size.
    int step = 1;
    int frameWidth = 0;
    int frameHeight = 0;
    bool throughDisplay = false;  // a display transform made it, and counted what it clipped
    Clipping clipping;
    std::optional<Scopes> scopes;
};

struct PreviewResult {
    DisplayFrame frame;
    std::optional<DisplayFrame> source;     // when asked for: the first input's frame
    std::optional<double> framesPerSecond;  // when asked for and the file states one
    // Counts the frames rendered, so that the page can tell which one a pixel's values are of.
    std::uint64_t frameId = 0;
    // The value at the frame of each parameter given keys, by name, as --set takes it.
    std::map<std::string, std::string> keyedValues;
    double renderMilliseconds = 0.0;
    // The vekt-render command line that writes this frame.
    std::string command;
};

// One pixel as its image stores it: integers 0-255 or 0-65535, or floats; empty when the image
// has no such pixel.
struct StoredPixel {
    host::PixelDepth depth = host::PixelDepth::Byte;
    int components = 0;
    std::vector<double> values;
};

// A pixel of the frame last rendered and the same pixel of its first input. (x, y) count from the
// top left corner, as image files store their rows.
struct PixelValues {
    std::uint64_t frameId = 0;
    int width = 0;
    int height = 0;
    StoredPixel result;
    StoredPixel source;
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

// The page asked for something of a frame no longer the last one rendered, or to write a
// file that is there already.
class Conflict : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws BadRequest unless `fileName` is a name a frame may be saved under: plain (letters,
// digits, '.', '_', '-', not beginning with '.'), at most 128 long, .png, .exr, .tif or .tiff.
void checkSavedName(const std::string& fileName);

class PreviewRenderer {
public:
    PreviewRenderer(front::Session& session, const AllowedFiles& files, CommandOptions command,
                    const DisplayTransforms& displays);

    // The effects the page offers, with their parameters as the plug-ins describe them, the
    // inputs it may choose, the OpenCL device and how many OpenCL programs have been built.
    nlohmann::json description();

    // Throws BadRequest, RefusedPath, ParameterError, FileError or RenderError. Renders one
    // at a time.
    PreviewResult render(const PreviewRequest& request);
    // An input's frame as it is read.
    DisplayFrame source(const std::string& input, int frame, const ViewSettings& view = {},
                        bool scopes = false);
    // Throws BadRequest when no frame has been rendered yet.
    PixelValues pixel(int x, int y);
    // Writes the frame last rendered, frame `frameId`, as the file `fileName` (a plain name,
    // PNG, EXR or TIFF) in the folder of the input `beside`, as `render -o` writes it. Never
    // replaces a file. Returns the file's path. Throws BadRequest, RefusedPath, FileError, and
    // Conflict when another frame has been rendered since.
    std::filesystem::path save(const std::string& beside, const std::string& fileName,
                               std::uint64_t frameId);

private:
    struct Effect {
        const front::CatalogEntry* entry;
        std::string context;
    };

    // The inputs of a render, their frames decoded.
    struct ReadInputs {
        std::vector<std::shared_ptr<PreviewInput>> files;
        std::vector<DecodedFrame> frames;
        int frame = 0;
        std::optional<double> framesPerSecond;
    };

    const Effect& effect(const std::string& name) const;
    host::Bounds generatedSize(const Effect& chosen, const PreviewRequest& request) const;
    std::vector<std::string> checkedSettings(const Effect& chosen,
                                             const std::vector<std::string>& texts) const;
    ReadInputs openInputs(const PreviewRequest& request);
    void loadFrames(ReadInputs& inputs);
    host::Instance& prepared(const Effect& chosen, const std::vector<std::string>& settings,
                             const ReadInputs& inputs, const host::Bounds& window,
                             std::set<host::Param*>& keyed);
    std::shared_ptr<const host::Image> renderOutput(host::Instance& shown, ReadInputs& inputs,
                                                    const host::Bounds& window);
    PreviewResult renderRead(const Effect& chosen, const PreviewRequest& request,
                             const std::vector<std::string>& settings, ReadInputs& inputs,
                             const host::Bounds& size, std::shared_ptr<const host::Image>& output);
    static bool straightOutput(const ReadInputs& inputs);
    // The frames of the answer, as the page shows them: the output, and the input if asked for.
    void showFrames(PreviewResult& result, const host::Image& output, const ReadInputs& inputs,
                    const PreviewRequest& request) const;
    DisplayFrame displayed(const host::Image& image, bool straightAlpha, const ViewSettings& view,
                           int least) const;
    // Whether a frame is shown at a fraction of its size.
    static bool isLarge(const host::Image& frame);
    // Keeps the frame rendered and its input for their values and for saving, when they fit.
    void remember(std::shared_ptr<const host::Image> result,
                  std::shared_ptr<const host::Image> source, bool straightAlpha);
    void forgetLast();
    host::Instance& instance(const Effect& effect);
    std::string commandLine(const Effect& effect, const PreviewRequest& request,
                            const std::vector<std::shared_ptr<PreviewInput>>& inputs,
                            const std::vector<std::string>& settings, host::PixelDepth depth) const;

    front::Session& session_;
    const AllowedFiles& files_;
    CommandOptions command_;
    std::vector<Effect> effects_;
    std::mutex rendering_;
    std::map<std::string, std::unique_ptr<host::Instance>> instances_;
    DecodedFrames decoded_;
    const DisplayTransforms& displays_;
    // What the last render read and wrote, for the values under the page's cursor.
    std::uint64_t framesRendered_ = 0;
    std::shared_ptr<const host::Image> lastResult_;
    std::shared_ptr<const host::Image> lastSource_;
    bool lastStraightAlpha_ = false;
    bool lastTooLarge_ = false;
};

}  // namespace vekt::preview
