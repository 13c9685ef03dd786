/* The progress suite: progress reports for long actions. */
#ifndef OPENFX_PROGRESS_H
#define OPENFX_PROGRESS_H

#include "openfx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lays out two versions of a function table with which a plug-in reports the start, the advance
   and the end of a long action. */
#define kOfxProgressSuite "OfxProgressSuite"

typedef struct OfxProgressSuiteV1 {
    OfxStatus (*progressStart)(void *effectInstance, const char *label);
    OfxStatus (*progressUpdate)(void *effectInstance, double progress);
    OfxStatus (*progressEnd)(void *effectInstance);
} OfxProgressSuiteV1;

typedef struct OfxProgressSuiteV2 {
    /* Takes one argument more than version 1, so a caller must use the struct of the version it
       asked the host for. */
    OfxStatus (*progressStart)(void *effectInstance, const char *message, const char *messageId);
    OfxStatus (*progressUpdate)(void *effectInstance, double progress);
    OfxStatus (*progressEnd)(void *effectInstance);
} OfxProgressSuiteV2;

#ifdef __cplusplus
}
#endif

#endif
