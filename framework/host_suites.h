// The host record and the host suites, one process-wide pointer each in every plug-in library.
#pragma once

#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/param.h"
#include "openfx/property.h"

namespace vekt {

struct HostSuites {
    const OfxImageEffectSuiteV1* imageEffect = nullptr;
    const OfxPropertySuiteV1* property = nullptr;
    const OfxParameterSuiteV1* parameter = nullptr;
    const OfxMemorySuiteV1* memory = nullptr;
    const OfxMultiThreadSuiteV1* multiThread = nullptr;
    const OfxMessageSuiteV1* message = nullptr;
};

// Set by the host before any action; written by the describe action and only read afterwards.
extern OfxHost* gHost;
extern HostSuites gSuites;

// Fetches every suite, then fails if the host or any required suite is missing. The memory
// and multi-thread suites are required although the effects never call them.
OfxStatus fetchHostSuites();

}  // namespace vekt
