/* The memory suite: host-managed heap memory. */
#ifndef OPENFX_MEMORY_H
#define OPENFX_MEMORY_H

#include "openfx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives a plug-in a pair of C function pointers through which it allocates and frees memory that
   the host manages. */
#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
    OfxStatus (*memoryAlloc)(void *handle, size_t nBytes, void **allocatedData);
    OfxStatus (*memoryFree)(void *allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
