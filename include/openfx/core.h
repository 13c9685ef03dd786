/* Core types of the OpenFX C API: handles, status codes, the host and plug-in records. */
#ifndef OPENFX_CORE_H
#define OPENFX_CORE_H

#include <limits.h>
#include <stddef.h>

#ifdef __cplusplus
/* Lets one declaration have C linkage outside an `extern "C"` block; in a C file it expands to
   nothing. */
#define OFX_EXTERN_C extern "C"
#else
#define OFX_EXTERN_C
#endif

/* The host looks a library's functions up by plain name, so they need C linkage (no C++ mangling)
   and default visibility, which keeps them exported even when the library is built with
   -fvisibility=hidden. */
#define OFX_EXPORT OFX_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef int OfxStatus;
typedef double OfxTime;

/* The handles point to structs that are declared but not defined here, so they can be passed
   around but not dereferenced. A tag for each kind makes the compiler reject a clip handle where a
   parameter handle is expected. */
typedef struct OfxPropertySetStruct *OfxPropertySetHandle;
typedef struct OfxImageEffectStruct *OfxImageEffectHandle;
typedef struct OfxImageClipStruct *OfxImageClipHandle;
typedef struct OfxImageMemoryStruct *OfxImageMemoryHandle;
typedef struct OfxParamStruct *OfxParamHandle;
typedef struct OfxParamSetStruct *OfxParamSetHandle;
typedef struct OfxMutexStruct *OfxMutexHandle;
typedef struct OfxInteractStruct *OfxInteractHandle;

typedef struct OfxRangeI { int min, max; } OfxRangeI;
typedef struct OfxRangeD { double min, max; } OfxRangeD;
typedef struct OfxPointI { int x, y; } OfxPointI;
typedef struct OfxPointD { double x, y; } OfxPointD;
/* The upper edges are exclusive: x1 = 0 and x2 = 1920 span 1920 columns, 0 to 1919. */
typedef struct OfxRectI { int x1, y1, x2, y2; } OfxRectI;
typedef struct OfxRectD { double x1, y1, x2, y2; } OfxRectD;

/* Marks an edge as unbounded. Test for it before computing a width: INT_MAX - INT_MIN overflows an
   int. */
#define kOfxFlagInfiniteMin INT_MIN
#define kOfxFlagInfiniteMax INT_MAX

/* Members follow the order of interleaved components without padding, so a pixel pointer can be
   stepped by whole structs of 4, 8, 16 or 32 bytes (B, S, F, D). */
typedef struct OfxRGBAColourB { unsigned char r, g, b, a; } OfxRGBAColourB;
typedef struct OfxRGBAColourS { unsigned short r, g, b, a; } OfxRGBAColourS;
typedef struct OfxRGBAColourF { float r, g, b, a; } OfxRGBAColourF;
typedef struct OfxRGBAColourD { double r, g, b, a; } OfxRGBAColourD;
typedef struct OfxRGBColourB { unsigned char r, g, b; } OfxRGBColourB;
typedef struct OfxRGBColourS { unsigned short r, g, b; } OfxRGBColourS;
typedef struct OfxRGBColourF { float r, g, b; } OfxRGBColourF;
typedef struct OfxRGBColourD { double r, g, b; } OfxRGBColourD;

typedef struct OfxBytes {
    const unsigned char *data;
    size_t length;
} OfxBytes;

/* The result is untyped, so name and version must match the struct it is cast to:
   kOfxParameterSuite with version 1 gives an OfxParameterSuiteV1. A host without that suite
   returns null. */
typedef const void *(*OfxFetchSuiteFunction)(OfxPropertySetHandle host, const char *suiteName,
                                            int suiteVersion);

typedef struct OfxHost {
    OfxPropertySetHandle host;
    OfxFetchSuiteFunction fetchSuite;
} OfxHost;

/* A function type rather than a pointer type, hence the `*` on `mainEntry` below. `handle` is
   untyped because what it refers to depends on the action. */
typedef OfxStatus(OfxPluginEntryPoint)(const char *action, const void *handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

/* Host and plug-in are compiled apart and share this struct in memory, so the order and types of
   its fields must not change. */
typedef struct OfxPlugin {
    const char *pluginApi;
    int apiVersion;
    const char *pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    void (*setHost)(OfxHost *host);
    OfxPluginEntryPoint *mainEntry;
} OfxPlugin;

/* The two functions every plug-in library exports. */
typedef OfxPlugin *(*OfxGetPluginFunction)(int nth);
/* Bounds the index given to the other function: a library that returns 2 is asked for plug-ins 0
   and 1. */
typedef int (*OfxGetNumberOfPluginsFunction)(void);

/* Status codes. */
#define kOfxStatOK 0
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
/* The three replies are nonzero without being errors, so comparing a result with kOfxStatOK alone
   does not tell failure from an answer. kOfxStatReplyDefault is what an entry point returns for an
   action it does not handle. */
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
#define kOfxStatReplyDefault ((int)14)
#define kOfxStatUnlicensed ((int)15)
#define kOfxStatErrImageFormat ((int)1000)
#define kOfxStatGPUOutOfMemory ((int)1001)
/* Same value as the GPU name, so a switch cannot have a case for both. */
#define kOfxStatGLOutOfMemory kOfxStatGPUOutOfMemory
#define kOfxStatGPURenderFailed ((int)1002)
#define kOfxStatGLRenderFailed kOfxStatGPURenderFailed

/* Generic actions. */
#define kOfxActionLoad "OfxActionLoad"
/* Action names arrive from another binary, so compare their text with strcmp, not their addresses. */
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"

/* Generic properties. */
#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropType "OfxPropType"
#define kOfxPropName "OfxPropName"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
/* Pointer to the plug-in's own state for an instance. The host does not free it; the plug-in does
   so when the instance is destroyed. */
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxPropEffectInstance "OfxPropEffectInstance"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"
#define kOfxPropIcon "OfxPropIcon"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"

#define kOfxTypeImageEffectHost "OfxTypeImageEffectHost"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
#define kOfxTypeImageEffectInstance "OfxTypeImageEffectInstance"
#define kOfxTypeParameter "OfxTypeParameter"
#define kOfxTypeParameterInstance "OfxTypeParameterInstance"
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"

#define kOfxChangeUserEdited "OfxChangeUserEdited"
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

#ifdef __cplusplus
}
#endif

#endif
