// The suites our host offers, each a table of C functions over the host's objects.
#pragma once

#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/opencl.h"
#include "openfx/progress.h"
#include "openfx/timeline.h"

namespace vekt::host {

const OfxImageEffectSuiteV1& imageEffectSuite();
const OfxMemorySuiteV1& memorySuite();
const OfxMultiThreadSuiteV1& multiThreadSuite();
const OfxMessageSuiteV1& messageSuiteV1();
const OfxMessageSuiteV2& messageSuiteV2();
const OfxProgressSuiteV1& progressSuiteV1();
const OfxProgressSuiteV2& progressSuiteV2();
const OfxTimeLineSuiteV1& timeLineSuite();
const OfxOpenCLProgramSuiteV1& openCLProgramSuite();

}  // namespace vekt::host
