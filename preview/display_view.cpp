/*
 * Converts scene-linear float pixels to 8-bit display pixels through OpenColorIO and counts those
 * that leave the display's range. The constructor settles the config and the list of displays.
 * toDisplay() checks the wanted display against that list, takes a processor from Processors,
 * applies it in place and hands the result to displayBytes(). Processors keeps the last processor
 * under a mutex, which covers finding or making it but not applying it.
 */
#include "preview/display_view.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "front/errors.h"
#include "preview/preview_renderer.h"

namespace OCIO = OCIO_NAMESPACE;

namespace vekt::preview {

namespace {

// The built-in displays, the first shown unless the page asks for another, and OpenColorIO's
// built-in transform from CIE XYZ to each.
const std::vector<std::pair<std::string, std::string>>& builtInDisplays()
{
    // The first string is what the page sees and sends back, the second must be a style name
    // OpenColorIO knows.
    static const std::vector<std::pair<std::string, std::string>> displays = {
        {"sRGB", "DISPLAY - CIE-XYZ-D65_to_sRGB"},
        {"Rec.1886 / Rec.709", "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"},
    };
    return displays;
}

// Linear Rec.709 (and sRGB) primaries to CIE XYZ, D65 white.
OCIO::TransformRcPtr rec709ToXyz()
{
    // Written row by row. Each row's sum is where white lands: RGB (1, 1, 1) becomes XYZ of about
    // (0.9505, 1.0, 1.0891), the D65 white the display transforms start from.
    const double matrix[16] = {0.4123907993, 0.3575843394, 0.1804807884, 0.0,
                               0.2126390059, 0.7151686788, 0.0721923154, 0.0,
                               0.0193308187, 0.1191947798, 0.9505321522, 0.0,
                               0.0,          0.0,          0.0,          1.0};
    auto transform = OCIO::MatrixTransform::Create();
    transform->setMatrix(matrix);
    return transform;
}

std::uint8_t displayByte(float value)
{
    // Written as a negation so that NaN gives 0 as well. With the next test, only values between 0
    // and 1 reach the rounding: 0.5 gives 127.5, rounded to 128.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Display light to bytes, counting what leaves the display's range and, when `marked`, showing
// it red above and blue below.
Clipping displayBytes(const std::vector<float>& rgba, std::vector<std::uint8_t>& bytes, bool marked)
{
    Clipping clipping;
    bytes.resize(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const float* pixel = &rgba[i];
        const bool above = pixel[0] > 1.0f || pixel[1] > 1.0f || pixel[2] > 1.0f;
        const bool below = pixel[0] < 0.0f || pixel[1] < 0.0f || pixel[2] < 0.0f;
        clipping.above += above;
        // A pixel with channels on both sides, such as (1.2, -0.1, 0.5), counts as above only, and
        // the marking below follows the same choice.
        clipping.below += below && !above;
        for (int c = 0; c < 4; ++c) bytes[i + c] = displayByte(pixel[c]);
        if (marked && (above || below)) {
            bytes[i] = above ? 255 : 0;
            bytes[i + 1] = 0;
            bytes[i + 2] = above ? 0 : 255;
            // Opaque, so that the mark shows even where the pixel was transparent.
            bytes[i + 3] = 255;
        }
    }
    return clipping;
}

}  // namespace

// The last processor made, kept since making one takes longer than using it.
struct DisplayTransforms::Processors {
    OCIO::ConstConfigRcPtr config;
    bool builtIn = true;
    // Maps the joined name back to its display and view, so the name never has to be split; either
    // part may itself contain " / ".
    std::map<std::string, std::pair<std::string, std::string>> views;  // a config's, by name
    // Guards `made` and `processor`; the other fields are written only while DisplayTransforms is
    // constructed.
    std::mutex mutex;
    // The display, exposure and gamma `processor` was made for. The clipping marks are left out
    // because they affect only the bytes, not the transform.
    std::tuple<std::string, double, double> made;
    OCIO::ConstCPUProcessorRcPtr processor;

    OCIO::GroupTransformRcPtr transformFor(const ViewSettings& view) const;
    OCIO::ConstCPUProcessorRcPtr processorFor(const ViewSettings& view);
};

DisplayTransforms::DisplayTransforms(const std::filesystem::path& configFile)
    : processors_(std::make_unique<Processors>())
{
    std::filesystem::path file = configFile;
    if (file.empty()) {
        // An OCIO variable set to nothing counts as not set.
        if (const char* named = std::getenv("OCIO"); named != nullptr && *named != '\0')
            file = named;
    }
    try {
        if (file.empty()) {
            // The built-in transforms need no colour spaces from a config; this one only serves to
            // make processors.
            processors_->config = OCIO::Config::CreateRaw();
            for (const auto& [display, builtIn] : builtInDisplays()) displays_.push_back(display);
            source_ = "built in";
            return;
        }
        processors_->config = OCIO::Config::CreateFromFile(file.c_str());
        processors_->builtIn = false;
        const OCIO::ConstConfigRcPtr& config = processors_->config;
        for (int d = 0; d < config->getNumDisplays(); ++d) {
            const char* display = config->getDisplay(d);
            for (int v = 0; v < config->getNumViews(display); ++v) {
                const char* shownView = config->getView(display, v);
                const std::string name = std::string(display) + " / " + shownView;
                displays_.push_back(name);
                processors_->views[name] = {display, shownView};
            }
        }
        source_ = file.string();
    } catch (const OCIO::Exception& error) {
        throw front::UsageError("cannot use the OpenColorIO config " + file.string() + ": " +
                                error.what());
    }
    // Reached only with a config file, since the built-in case has returned.
    if (displays_.empty())
        throw front::UsageError("the OpenColorIO config " + file.string() + " has no displays");
}

// Defined here, where Processors is a complete type, as unique_ptr needs in order to delete it.
DisplayTransforms::~DisplayTransforms() = default;

// Exposure, then the display (built in, or the config's display and view), then the gamma.
OCIO::GroupTransformRcPtr
DisplayTransforms::Processors::transformFor(const ViewSettings& view) const
{
    // The group runs its transforms in the order they are appended. Exposure comes first because a
    // gain stands for stops only while the values are still linear light.
    auto group = OCIO::GroupTransform::Create();
    // One stop doubles the light: +1 gives a gain of 2, -2 a gain of 0.25. Alpha keeps a scale of
    // 1.
    const double gain = std::exp2(view.exposure);
    const double scale[4] = {gain, gain, gain, 1.0};
    auto exposure = OCIO::MatrixTransform::Create();
    double matrix[16];
    OCIO::MatrixTransform::Scale(matrix, nullptr, scale);
    exposure->setMatrix(matrix);
    group->appendTransform(exposure);
    if (builtIn) {
        group->appendTransform(rec709ToXyz());
        auto display = OCIO::BuiltinTransform::Create();
        const auto& displays = builtInDisplays();
        const auto chosen = std::find_if(displays.begin(), displays.end(),
                                         [&](const auto& d) { return d.first == view.display; });
        // Relies on toDisplay() having found the name in displays_; an unknown name would make
        // `chosen` the end iterator.
        display->setStyle(chosen->second.c_str());
        group->appendTransform(display);
    } else {
        const auto& [displayName, viewName] = views.at(view.display);
        auto display = OCIO::DisplayViewTransform::Create();
        // With a config the pixels are taken to be in its scene_linear role, not in Rec.709 as in
        // the branch above.
        display->setSrc(OCIO::ROLE_SCENE_LINEAR);
        display->setDisplay(displayName.c_str());
        display->setView(viewName.c_str());
        group->appendTransform(display);
    }
    // A gamma of 1 adds no step, so negative display values then pass on unclamped.
    if (view.gamma != 1.0) {
        auto gamma = OCIO::ExponentTransform::Create();
        // A gamma of 2 gives the power 0.5, which lifts 0.25 to 0.5. Negative values are clamped
        // first, as a fractional power of them is undefined.
        const double power = 1.0 / view.gamma;
        const double powers[4] = {power, power, power, 1.0};
        gamma->setValue(powers);
        gamma->setNegativeStyle(OCIO::NEGATIVE_CLAMP);
        group->appendTransform(gamma);
    }
    return group;
}

// The processor of `view`: the one kept when it was the last asked for.
OCIO::ConstCPUProcessorRcPtr DisplayTransforms::Processors::processorFor(const ViewSettings& view)
{
    // Held while a processor is made, so threads asking for the same view wait for one instead of
    // each making their own.
    const std::lock_guard lock(mutex);
    const auto wanted = std::make_tuple(view.display, view.exposure, view.gamma);
    if (processor == nullptr || made != wanted) {
        try {
            processor = config->getProcessor(transformFor(view))->getDefaultCPUProcessor();
        } catch (const OCIO::Exception& error) {
            throw BadRequest(std::string("OpenColorIO cannot show this display: ") + error.what());
        }
        // Set only once the processor exists: if making it throws, the old processor and its old
        // key still match.
        made = wanted;
    }
    // Returns a shared pointer, so a caller can go on using its processor after another view has
    // replaced it here.
    return processor;
}

// Overwrites `rgba` with the display values, so the caller loses the scene-linear ones.
Clipping DisplayTransforms::toDisplay(const ViewSettings& view, std::vector<float>& rgba,
                                      std::vector<std::uint8_t>& bytes) const
{
    // An empty display name is refused here too, so a caller that wants the values as stored must
    // not come this way.
    if (std::find(displays_.begin(), displays_.end(), view.display) == displays_.end()) {
        throw BadRequest("no display is called \"" + view.display.substr(0, 64) + "\"");
    }
    const OCIO::ConstCPUProcessorRcPtr processor = processors_->processorFor(view);
    const long pixels = static_cast<long>(rgba.size() / 4);
    // Describes the caller's buffer without copying it, as a single row: the transform works pixel
    // by pixel, so the image's width does not matter.
    OCIO::PackedImageDesc image(rgba.data(), pixels, 1, 4);
    processor->apply(image);
    return displayBytes(rgba, bytes, view.showClipping);
}

}  // namespace vekt::preview
