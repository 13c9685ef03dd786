/*
 * Implements the OpenFX image effect suite as functions that turn opaque handles back into host
 * objects, check them and answer with a status code. Effect and clip lookups work from the handle
 * alone, while fetching an image also needs a current ActiveRender, and releasing one goes to the
 * render that owns it. Work that can throw, such as allocating image memory, runs inside guarded,
 * since the callers come through a C interface.
 */
#include <cstddef>
#include <vector>

#include "host/effect_object.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/regions.h"
#include "host/render_state.h"
#include "host/schemas.h"
#include "host/suite_guard.h"
#include "host/suites.h"
#include "host/trace.h"

namespace vekt::host {

namespace {

OfxStatus getPropertySet(OfxImageEffectHandle handle, OfxPropertySetHandle* properties)
{
    traceCall("getPropertySet");
    EffectObject* effect = effectOf(handle);
    if (effect == nullptr || properties == nullptr) return kOfxStatErrBadHandle;
    *properties = handleOf(effect->properties());
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle handle, OfxParamSetHandle* params)
{
    traceCall("getParamSet");
    EffectObject* effect = effectOf(handle);
    if (effect == nullptr || params == nullptr) return kOfxStatErrBadHandle;
    *params = handleOf(effect->params());
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle handle, const char* name,
                     OfxPropertySetHandle* properties)
{
    traceCall("clipDefine", name != nullptr ? name : "");
    EffectObject* effect = effectOf(handle);
    // Only a context descriptor takes new clips; an instance's handle is refused like an unknown
    // one.
    if (effect == nullptr || effect->kind() != EffectObject::Kind::ContextDescriptor) {
        return kOfxStatErrBadHandle;
    }
    if (name == nullptr) return kOfxStatErrValue;
    if (effect->findClip(name) != nullptr) return kOfxStatErrExists;
    return guarded([&] {
        Clip& clip = effect->addClip(name, clipDescriptorProperties(name));
        if (properties != nullptr) *properties = handleOf(clip.properties());
        return kOfxStatOK;
    });
}

OfxStatus clipGetHandle(OfxImageEffectHandle handle, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* properties)
{
    traceCall("clipGetHandle", name != nullptr ? name : "");
    EffectObject* effect = effectOf(handle);
    if (effect == nullptr) return kOfxStatErrBadHandle;
    // A null name is treated as one that is not found. Both outputs are optional, so a caller may
    // ask for just the handle or just the properties.
    Clip* found = name == nullptr ? nullptr : effect->findClip(name);
    if (found == nullptr) return kOfxStatErrUnknown;
    if (clip != nullptr) *clip = handleOf(*found);
    if (properties != nullptr) *properties = handleOf(found->properties());
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle handle, OfxPropertySetHandle* properties)
{
    Clip* clip = clipOf(handle);
    traceCall("clipGetPropertySet", clip != nullptr ? clip->name() : "");
    if (clip == nullptr || properties == nullptr) return kOfxStatErrBadHandle;
    *properties = handleOf(clip->properties());
    return kOfxStatOK;
}

// The region argument is ignored. The output is cleared as soon as the arguments pass, so the
// failure below cannot leave an old handle in the caller's variable.
OfxStatus clipGetImage(OfxImageClipHandle handle, OfxTime time, const OfxRectD*,
                       OfxPropertySetHandle* image)
{
    Clip* clip = clipOf(handle);
    traceCall("clipGetImage", clip != nullptr ? clip->name() : "");
    if (clip == nullptr || image == nullptr) return kOfxStatErrBadHandle;
    *image = nullptr;
    ActiveRender* render = ActiveRender::current();
    // A clip yields images only while its own instance is rendering; a valid clip of another
    // instance fails here.
    if (render == nullptr || clip->owner().instance() != &render->instance()) return kOfxStatFailed;
    return render->fetch(*clip, time, image);
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image)
{
    // The owner is looked up from the image rather than taken from the current render, so the
    // release reaches the render that holds it.
    ActiveRender* render = image == nullptr ? nullptr : ActiveRender::owning(image);
    if (render == nullptr) {
        traceCall("clipReleaseImage", "unknown image");
        // The host's hooks are reached through the current render, so outside a render the stray
        // release is not reported.
        if (ActiveRender* current = ActiveRender::current()) {
            current->host().hooks().record(HostEvent::UnknownImageReleased, 1);
        }
        return kOfxStatErrBadHandle;
    }
    return render->release(image);
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle handle, OfxTime time, OfxRectD* bounds)
{
    Clip* clip = clipOf(handle);
    traceCall("clipGetRegionOfDefinition", clip != nullptr ? clip->name() : "");
    if (clip == nullptr || bounds == nullptr) return kOfxStatErrBadHandle;
    return guarded([&] {
        const auto region = clipRegionOfDefinition(*clip, time);
        if (!region) return kOfxStatFailed;
        *bounds = *region;
        return kOfxStatOK;
    });
}

int abortRender(OfxImageEffectHandle handle)
{
    traceCall("abort");
    EffectObject* effect = effectOf(handle);
    // An unknown handle, or an effect without an instance, gives 0, which tells the caller to
    // carry on.
    return effect != nullptr && effect->instance() != nullptr && effect->instance()->aborting();
}

// What an OfxImageMemoryHandle points to. The bytes are never resized, so a pointer obtained by
// locking stays valid until the block is freed.
struct ImageMemory {
    std::vector<std::byte> bytes;
    int locks = 0;
};

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, std::size_t size, OfxImageMemoryHandle* memory)
{
    if (memory == nullptr) return kOfxStatErrBadHandle;
    return guarded([&] {
        *memory = reinterpret_cast<OfxImageMemoryHandle>(
            new ImageMemory{std::vector<std::byte>(size), 0});
        return kOfxStatOK;
    });
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle memory)
{
    if (memory == nullptr) return kOfxStatErrBadHandle;
    delete reinterpret_cast<ImageMemory*>(memory);
    return kOfxStatOK;
}

// Locks are counted, not exclusive: locking twice returns the same pointer. A block of size zero
// may give a null pointer along with kOfxStatOK.
OfxStatus imageMemoryLock(OfxImageMemoryHandle memory, void** data)
{
    if (memory == nullptr || data == nullptr) return kOfxStatErrBadHandle;
    auto* block = reinterpret_cast<ImageMemory*>(memory);
    ++block->locks;
    *data = block->bytes.data();
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle memory)
{
    if (memory == nullptr) return kOfxStatErrBadHandle;
    auto* block = reinterpret_cast<ImageMemory*>(memory);
    // Surplus unlocks leave the count at zero and still succeed.
    if (block->locks > 0) --block->locks;
    return kOfxStatOK;
}

// Filled by position, so the order must follow the struct's fields. imageMemoryFree and
// imageMemoryUnlock share a signature, and swapping them would still compile.
const OfxImageEffectSuiteV1 kSuite = {
    getPropertySet,   getParamSet,      clipDefine,        clipGetHandle,
    clipGetPropertySet, clipGetImage,   clipReleaseImage,  clipGetRegionOfDefinition,
    abortRender,      imageMemoryAlloc, imageMemoryFree,   imageMemoryLock,
    imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1& imageEffectSuite()
{
    return kSuite;
}

}  // namespace vekt::host
