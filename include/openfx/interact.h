/* The interact suite: overlay interacts drawn by a plug-in. */
#ifndef OPENFX_INTERACT_H
#define OPENFX_INTERACT_H

#include "openfx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names the interact suite and its actions as string constants, and lays out the suite as a table
   of C function pointers, each of which takes the interact's handle and returns a status. */
#define kOfxInteractSuite "OfxInteractSuite"

#define kOfxInteractActionDraw "OfxInteractActionDraw"
#define kOfxInteractActionPenMotion "OfxInteractActionPenMotion"
#define kOfxInteractActionPenDown "OfxInteractActionPenDown"
#define kOfxInteractActionPenUp "OfxInteractActionPenUp"
#define kOfxInteractActionKeyDown "OfxInteractActionKeyDown"
#define kOfxInteractActionKeyUp "OfxInteractActionKeyUp"
#define kOfxInteractActionKeyRepeat "OfxInteractActionKeyRepeat"
#define kOfxInteractActionGainFocus "OfxInteractActionGainFocus"
#define kOfxInteractActionLoseFocus "OfxInteractActionLoseFocus"

typedef struct OfxInteractSuiteV1 {
    OfxStatus (*interactSwapBuffers)(OfxInteractHandle interactInstance);
    OfxStatus (*interactRedraw)(OfxInteractHandle interactInstance);
    /* The property set comes back through the pointer argument, because the return value is taken
       up by the status. */
    OfxStatus (*interactGetPropertySet)(OfxInteractHandle interactInstance,
                                        OfxPropertySetHandle *property);
} OfxInteractSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
