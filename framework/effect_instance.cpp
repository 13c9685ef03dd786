/*
 * Manages the record an effect instance carries in its instance data property. createInstance
 * fills in the clip and parameter handles and leaves the OpenCL slots null. lookupInstance gets
 * the record back from the property, and destroyInstance uses it before releasing the OpenCL
 * objects and deleting the record.
 */
#include "framework/effect_instance.h"

#include <new>

#include "framework/host_suites.h"

namespace vekt {

OfxStatus createInstance(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle properties = nullptr;
    OfxParamSetHandle paramSet = nullptr;
    gSuites.imageEffect->getPropertySet(effect, &properties);
    gSuites.imageEffect->getParamSet(effect, &paramSet);

    // The nothrow form turns exhausted memory into a status instead of an exception.
    auto* record = new (std::nothrow) EffectInstance{};
    if (record == nullptr) return kOfxStatErrMemory;
    // Slot i belongs to table entry i, so indices from paramIndex also fit the handles.
    for (std::size_t i = 0; i < kEffect.clips.size(); ++i) {
        gSuites.imageEffect->clipGetHandle(effect, kEffect.clips[i], &record->clips[i], nullptr);
    }
    for (std::size_t i = 0; i < kEffect.params.size(); ++i) {
        gSuites.parameter->paramGetHandle(paramSet, kEffect.params[i].scriptName,
                                          &record->params[i], nullptr);
    }
    // From here the record lives until destroyInstance deletes it.
    gSuites.property->propSetPointer(properties, kOfxPropInstanceData, 0, record);
    return kOfxStatOK;
}

EffectInstance* lookupInstance(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle properties = nullptr;
    gSuites.imageEffect->getPropertySet(effect, &properties);
    void* record = nullptr;
    gSuites.property->propGetPointer(properties, kOfxPropInstanceData, 0, &record);
    return static_cast<EffectInstance*>(record);
}

void releaseOpenCLObjects(EffectInstance& record)
{
    for (FormKernels& form : record.forms) {
        // Handles are nulled once released, so a repeated call releases nothing twice.
        for (cl_kernel& kernel : form.kernels) {
            if (kernel != nullptr) clReleaseKernel(kernel);
            kernel = nullptr;
        }
        if (form.program != nullptr) clReleaseProgram(form.program);
        form.program = nullptr;
    }
    record.context = nullptr;
}

OfxStatus destroyInstance(OfxImageEffectHandle effect)
{
    EffectInstance* record = lookupInstance(effect);
    if (record == nullptr) return kOfxStatOK;
    releaseOpenCLObjects(*record);
    delete record;
    return kOfxStatOK;
}

}  // namespace vekt
