// One effect applied to an image or a frame sequence, or a generator's frames: what
// `vekt-render render` does, and what the demo does for each effect.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "front/frame_progress.h"
#include "front/session.h"
#include "host/image.h"

namespace vekt::front {

struct RenderOptions {
    std::string plugin;
    std::filesystem::path input;  // a filter's
    std::filesystem::path from;   // a transition's
    std::filesystem::path to;
    std::filesystem::path output;
    std::string frames;  // "101-200"; empty for every frame the inputs have
    std::string size;    // a generator's, "1920x1080"
    std::vector<std::string> settings;
    std::optional<host::PixelDepth> depth;  // the first input's when absent
    std::optional<int> threads;             // workers reading and writing; the usable cores
    std::optional<int> pngCompression;      // deflate's level for PNG files, 0 to 9
    bool skipExisting = false;              // frames whole on disk already are kept
    bool manifest = false;                  // the run recorded beside the outputs, and checked
    bool replace = false;                   // a manifest of another render is replaced
};

// What a render did: the files it wrote and the frames it kept.
struct RenderedFiles {
    std::vector<std::filesystem::path> written;  // in frame order
    std::vector<int> kept;                       // already whole (skipExisting), in order
};

// Renders every frame asked for and writes each to its file as soon as it is done, checking
// first that the command can be carried out, and telling `progress` (when given). Each frame
// depends only on its own number and the inputs, not on which other frames are rendered.
// Throws UsageError, FileError, RenderError or MachineError.
RenderedFiles renderJob(Session& session, const RenderOptions& options, FrameProgress* progress);

}  // namespace vekt::front
