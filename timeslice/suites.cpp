/*
 * Holds the host pointer and the suite table shared by the whole library, and fills the table from
 * the host. setHost must have stored the host before describe calls fetchTimeSliceSuites; the
 * later actions use gSuites without checking it again.
 */
#include "timeslice/suites.h"

namespace vekt::timeslice {

OfxHost* gHost = nullptr;
TimeSliceSuites gSuites;
int hostSupportsMultipleClipDepths = 0;

namespace {

template <typename Suite>
const Suite* fetch(const char* name)
{
    // The cast is unchecked, so Suite must be the version 1 type of the suite named.
    return static_cast<const Suite*>(gHost->fetchSuite(gHost->host, name, 1));
}

}  // namespace

OfxStatus fetchTimeSliceSuites()
{
    if (gHost == nullptr || gHost->fetchSuite == nullptr) return kOfxStatErrMissingHostFeature;
    gSuites.imageEffect = fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite);
    gSuites.property = fetch<OfxPropertySuiteV1>(kOfxPropertySuite);
    gSuites.parameter = fetch<OfxParameterSuiteV1>(kOfxParameterSuite);
    gSuites.memory = fetch<OfxMemorySuiteV1>(kOfxMemorySuite);
    gSuites.multiThread = fetch<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite);
    gSuites.message = fetch<OfxMessageSuiteV1>(kOfxMessageSuite);
    gSuites.interact = fetch<OfxInteractSuiteV1>(kOfxInteractSuite);
    gSuites.timeLine = fetch<OfxTimeLineSuiteV1>(kOfxTimeLineSuite);
    gSuites.progress = fetch<OfxProgressSuiteV1>(kOfxProgressSuite);
    // Message, interact, timeline and progress may be null after success, so test them before use.
    const bool complete = gSuites.imageEffect && gSuites.property && gSuites.parameter &&
                          gSuites.memory && gSuites.multiThread;
    return complete ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

}  // namespace vekt::timeslice
