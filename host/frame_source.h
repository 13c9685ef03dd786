// Where a clip's images come from: a still image, a frame sequence, or anything else that can
// say which image it has at a time, or that it has none there.
#pragma once

#include <map>
#include <memory>

#include "host/image.h"
#include "openfx/core.h"

namespace vekt::host {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The image at `time`, or null when there is no frame at that time.
    virtual std::shared_ptr<const Image> frameAt(OfxTime time) = 0;
    // First and last frame.
    virtual OfxRangeD frameRange() const = 0;
    virtual double pixelAspectRatio() const { return 1.0; }
};

// One image at every time.
class StillSource : public FrameSource {
public:
    explicit StillSource(Image image, double pixelAspectRatio = 1.0);

    std::shared_ptr<const Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;
    double pixelAspectRatio() const override { return pixelAspectRatio_; }

private:
    std::shared_ptr<const Image> image_;
    double pixelAspectRatio_;
};

// Images at whole frame numbers; a time between frames shows the frame before it.
class SequenceSource : public FrameSource {
public:
    explicit SequenceSource(double pixelAspectRatio = 1.0);

    void add(int frame, Image image);
    std::shared_ptr<const Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;
    double pixelAspectRatio() const override { return pixelAspectRatio_; }

private:
    std::map<int, std::shared_ptr<const Image>> frames_;
    double pixelAspectRatio_;
};

}  // namespace vekt::host
