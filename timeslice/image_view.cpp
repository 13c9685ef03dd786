/*
 * Fetches clip images from the host, copies their layout into an ImageView and turns pixel
 * positions into byte addresses. acquireImage first gives back what the view held, so one view can
 * serve the cells of a grid in turn. pixelAddress works from the copied layout without calling the
 * host, and its result is valid only while the image is held. The host calls go through gSuites,
 * which describe must have filled.
 */
#include "timeslice/image_view.h"

#include <cstddef>

#include "timeslice/effect_names.h"
#include "timeslice/suites.h"

namespace vekt::timeslice {

ImageView::~ImageView()
{
    releaseImage(*this);
}

bool acquireImage(ImageView& view, OfxImageClipHandle clip, double time)
{
    releaseImage(view);
    if (clip == nullptr) return false;
    if (gSuites.imageEffect->clipGetImage(clip, time, nullptr, &view.image) != kOfxStatOK) {
        // The failed call may have written a handle, which a later release would give back.
        view.image = nullptr;
        return false;
    }
    const OfxPropertySuiteV1& p = *gSuites.property;
    view.rowBytes = 0;
    p.propGetInt(view.image, kOfxImagePropRowBytes, 0, &view.rowBytes);
    char* depth = nullptr;
    p.propGetString(view.image, kOfxImageEffectPropPixelDepth, 0, &depth);
    view.bitsPerComponent = bitDepthOf(depth);
    char* components = nullptr;
    p.propGetString(view.image, kOfxImageEffectPropComponents, 0, &components);
    view.alphaOnly = sameName(components, kOfxImageComponentAlpha);
    int bounds[4] = {0, 0, 0, 0};
    p.propGetIntN(view.image, kOfxImagePropBounds, 4, bounds);
    view.bounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
    void* data = nullptr;
    p.propGetPointer(view.image, kOfxImagePropData, 0, &data);
    view.data = static_cast<unsigned char*>(data);
    if (view.data == nullptr) {
        releaseImage(view);
        return false;
    }
    return true;
}

void releaseImage(ImageView& view)
{
    if (view.image == nullptr) return;
    gSuites.imageEffect->clipReleaseImage(view.image);
    // Clearing the handle makes a second release do nothing, so the render's explicit release and
    // the destructor together give the image back once.
    view.image = nullptr;
    view.data = nullptr;
}

int bitDepthOf(const char* depth)
{
    if (sameName(depth, kOfxBitDepthByte)) return 8;
    if (sameName(depth, kOfxBitDepthShort)) return 16;
    if (sameName(depth, kOfxBitDepthFloat)) return 32;
    return 0;
}

unsigned char* pixelAddress(const ImageView& view, int x, int y)
{
    const int width = view.bounds.x2 - view.bounds.x1;
    const int height = view.bounds.y2 - view.bounds.y1;
    if (view.data == nullptr || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    const int components = view.alphaOnly ? 1 : 4;
    // Widened before multiplying, so that a big image's offsets cannot overflow.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(view.rowBytes) * y;
    // For 8-bit RGBA, x = 5 gives 8 x 5 / 8 x 4 = 20 bytes.
    const std::ptrdiff_t column =
        static_cast<std::ptrdiff_t>(view.bitsPerComponent) * x / 8 * components;
    return view.data + row + column;
}

}  // namespace vekt::timeslice
