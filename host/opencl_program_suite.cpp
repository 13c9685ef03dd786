#include "host/host.h"
#include "host/render_state.h"
#include "host/suite_guard.h"
#include "host/suites.h"
#include "host/trace.h"

namespace vekt::host {

namespace {

// Builds on the context of the render in progress on the calling thread; the result is a
// reference to the program that the caller owns.
OfxStatus compileProgram(const char* source, int /*optional*/, void* result)
{
    traceCall("compileProgram");
    if (source == nullptr || result == nullptr) return kOfxStatErrValue;
    auto* program = static_cast<cl_program*>(result);
    ActiveRender* render = ActiveRender::current();
    if (render == nullptr || !render->openCL() || render->compute() == nullptr) {
        return kOfxStatFailed;
    }
    Host& host = render->host();
    if (host.hooks().failsProgramBuild()) {
        host.programs().recordFailure("the build was made to fail");
        render->noteFailedBuild("the build was made to fail");
        return kOfxStatFailed;
    }
    return guarded([&] {
        const OfxStatus status = host.programs().build(*render->compute(), source, program);
        if (status != kOfxStatOK) render->noteFailedBuild(host.programs().lastBuildLog());
        return status;
    });
}

const OfxOpenCLProgramSuiteV1 kSuite = {compileProgram};

}  // namespace

const OfxOpenCLProgramSuiteV1& openCLProgramSuite()
{
    return kSuite;
}

}  // namespace vekt::host
