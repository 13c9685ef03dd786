// The host record and the host suites of the Time Slice library, one process-wide pointer each,
// and what describe learnt about the host.
#pragma once

#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/interact.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/param.h"
#include "openfx/progress.h"
#include "openfx/property.h"
#include "openfx/timeline.h"

namespace vekt::timeslice {

struct TimeSliceSuites {
    const OfxImageEffectSuiteV1* imageEffect = nullptr;
    const OfxPropertySuiteV1* property = nullptr;
    const OfxParameterSuiteV1* parameter = nullptr;
    const OfxMemorySuiteV1* memory = nullptr;
    const OfxMultiThreadSuiteV1* multiThread = nullptr;
    const OfxMessageSuiteV1* message = nullptr;
    const OfxInteractSuiteV1* interact = nullptr;
    const OfxTimeLineSuiteV1* timeLine = nullptr;
    const OfxProgressSuiteV1* progress = nullptr;
};

// Written by set-host and describe, before any instance exists; only read afterwards.
extern OfxHost* gHost;
extern TimeSliceSuites gSuites;
extern int hostSupportsMultipleClipDepths;

// Asks for all nine suites, then fails unless the five the effect needs are there. The memory
// and multi-thread suites are required although the effect never calls them.
OfxStatus fetchTimeSliceSuites();

}  // namespace vekt::timeslice
