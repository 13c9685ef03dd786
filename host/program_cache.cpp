#include "host/program_cache.h"

#include "openfx/core.h"

namespace vekt::host {

namespace {

std::string buildLog(cl_program program, cl_device_id device)
{
    std::size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// PoCL 3.1 fails a sound build now and then when other processes put the same program in
// its kernel cache at the same moment: it removes the copy it finds there before writing its
// own, and gives up when another process has removed it first. By a second try the cache
// holds the program, and a source the compiler rejects is rejected again.
cl_int buildFor(cl_program program, cl_device_id device)
{
    const cl_int status = clBuildProgram(program, 1, &device, "", nullptr, nullptr);
    if (status != CL_BUILD_PROGRAM_FAILURE) return status;
    return clBuildProgram(program, 1, &device, "", nullptr, nullptr);
}

}  // namespace

OfxStatus ProgramCache::build(const ComputeContext& compute, const std::string& source,
                              cl_program* program)
{
    std::lock_guard lock(mutex_);
    ++requests_;
    lastSource_ = source;
    const auto key = std::make_pair(compute.context(), source);
    if (const auto found = programs_.find(key); found != programs_.end()) {
        clRetainProgram(found->second.get());
        *program = found->second.get();
        return kOfxStatOK;
    }

    ++builds_;
    const char* text = source.c_str();
    cl_int status = CL_SUCCESS;
    ClProgram built(clCreateProgramWithSource(compute.context(), 1, &text, nullptr, &status));
    if (status != CL_SUCCESS) {
        lastBuildLog_ =
            "clCreateProgramWithSource failed with OpenCL error " + std::to_string(status);
        ++failures_;
        return kOfxStatFailed;
    }
    const cl_device_id device = compute.device();
    status = buildFor(built.get(), device);
    lastBuildLog_ = buildLog(built.get(), device);
    if (status != CL_SUCCESS) {
        ++failures_;
        return kOfxStatFailed;
    }

    clRetainProgram(built.get());
    *program = built.get();
    programs_.emplace(key, std::move(built));
    return kOfxStatOK;
}

void ProgramCache::recordFailure(std::string reason)
{
    std::lock_guard lock(mutex_);
    ++requests_;
    ++failures_;
    lastBuildLog_ = std::move(reason);
}

int ProgramCache::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int ProgramCache::builds() const
{
    std::lock_guard lock(mutex_);
    return builds_;
}

int ProgramCache::failures() const
{
    std::lock_guard lock(mutex_);
    return failures_;
}

std::string ProgramCache::lastBuildLog() const
{
    std::lock_guard lock(mutex_);
    return lastBuildLog_;
}

std::string ProgramCache::lastSource() const
{
    std::lock_guard lock(mutex_);
    return lastSource_;
}

void ProgramCache::clear()
{
    std::lock_guard lock(mutex_);
    programs_.clear();
}

}  // namespace vekt::host
