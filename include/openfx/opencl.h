/* OpenCL rendering: the standard's OpenCL properties, the program-build suite, and the
   context property our hosts add beside the command queue. */
#ifndef OPENFX_OPENCL_H
#define OPENFX_OPENCL_H

#include "openfx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Descriptor: "true" when the effect renders with OpenCL images. */
#define kOfxImageEffectPropOpenCLSupported "OfxImageEffectPropOpenCLSupported"
/* Descriptor: "true" when the effect renders with OpenCL buffers. */
#define kOfxImageEffectPropOpenCLRenderSupported "OfxImageEffectPropOpenCLRenderSupported"
/* Render and sequence-render arguments: 1 when the effect is to render with OpenCL. */
#define kOfxImageEffectPropOpenCLEnabled "OfxImageEffectPropOpenCLEnabled"
/* Render arguments: the cl_command_queue to enqueue on (in order; never waited for). */
#define kOfxImageEffectPropOpenCLCommandQueue "OfxImageEffectPropOpenCLCommandQueue"
/* Render arguments, our hosts only: the queue's cl_context. Hosts that follow the published
   standard omit it; the queue's CL_QUEUE_CONTEXT names the same context. */
#define kOfxImageEffectPropOpenCLContext "OfxImageEffectPropOpenCLContext"
/* Image: the cl_mem image object holding the clip's pixels. */
#define kOfxImageEffectPropOpenCLImage "OfxImageEffectPropOpenCLImage"

#define kOfxOpenCLProgramSuite "OfxOpenCLProgramSuite"

/* Builds an OpenCL program from source on the context of the render in progress.
   `program` points at a cl_program that receives the built program, owned by the caller.
   A non-zero `optional` lets the host skip the build. */
typedef struct OfxOpenCLProgramSuiteV1 {
    OfxStatus (*compileProgram)(const char *source, int optional, void *program);
} OfxOpenCLProgramSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
