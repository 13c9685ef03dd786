// The objects behind the handles an effect is given: descriptors, instances and their clips.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_source.h"
#include "host/image.h"
#include "host/param.h"
#include "host/property_set.h"
#include "openfx/core.h"

namespace vekt::host {

class Host;
class Instance;
class EffectObject;

// An input or output of an effect: the typed state the host works with, beside the property set
// the effect sees. Change depth and components through the setters, since writing to properties()
// alone leaves depth() and alphaOnly() at their old values.
class Clip {
public:
    Clip(EffectObject& owner, std::string name, PropertySet properties);

    EffectObject& owner() const { return owner_; }
    const std::string& name() const { return name_; }
    PropertySet& properties() { return properties_; }
    const PropertySet& properties() const { return properties_; }
    bool isOutput() const;

    // Null disconnects the clip and resets its published frame ranges.
    void connect(std::shared_ptr<FrameSource> source);
    // Null while nothing is connected. The clip shares ownership, so the pointer should not be
    // kept across a later connect().
    FrameSource* source() const { return source_.get(); }

    PixelDepth depth() const { return depth_; }
    void setDepth(PixelDepth depth);
    bool alphaOnly() const { return alphaOnly_; }
    void setAlphaOnly(bool alphaOnly);
    double pixelAspectRatio() const;
    void setPixelAspectRatio(double ratio);

private:
    // Stays valid because the owner holds its clips itself and can be neither copied nor moved.
    EffectObject& owner_;
    std::string name_;
    PropertySet properties_;
    std::shared_ptr<FrameSource> source_;
    // The constructor does not write these two defaults into the properties; the first setDepth or
    // setAlphaOnly brings both sides together.
    PixelDepth depth_ = PixelDepth::Float;
    bool alphaOnly_ = false;
};

// What an OfxImageEffectHandle points at.
class EffectObject {
public:
    enum class Kind { Descriptor, ContextDescriptor, Instance };

    EffectObject(Host& host, Kind kind, PropertySet properties, ParamSet params = {});
    // Handles are the object's own address and clips refer back to their owner, so the object has
    // to stay where it was made. Deleting the copies rules out moves as well.
    EffectObject(const EffectObject&) = delete;
    EffectObject& operator=(const EffectObject&) = delete;

    Host& host() const { return host_; }
    Kind kind() const { return kind_; }
    PropertySet& properties() { return properties_; }
    const PropertySet& properties() const { return properties_; }
    ParamSet& params() { return params_; }
    const ParamSet& params() const { return params_; }
    const std::vector<std::unique_ptr<Clip>>& clips() const { return clips_; }
    Clip* findClip(std::string_view name) const;
    Clip& addClip(std::string name, PropertySet properties);

    // Null until setInstance is called; the object does not own what it points at.
    Instance* instance() const { return instance_; }
    void setInstance(Instance* instance) { instance_ = instance; }

private:
    Host& host_;
    Kind kind_;
    PropertySet properties_;
    ParamSet params_;
    // Held by pointer so that a clip keeps its address when the vector grows: clip handles and the
    // references addClip returns depend on it.
    std::vector<std::unique_ptr<Clip>> clips_;
    Instance* instance_ = nullptr;
};

// A handle is the object's address in another type, so it costs nothing to make and is valid just
// as long as the object.
OfxImageEffectHandle handleOf(EffectObject& object);
EffectObject* effectOf(OfxImageEffectHandle handle);
OfxImageClipHandle handleOf(Clip& clip);
Clip* clipOf(OfxImageClipHandle handle);

}  // namespace vekt::host
