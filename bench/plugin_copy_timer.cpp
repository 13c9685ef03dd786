/*
 * Defines two OpenCL functions in the executable, so that calls from loaded modules can resolve
 * here first and be passed on to the real library. While a PluginCopyTimer lives, a shared flag
 * makes them add the time of plug-in calls to three atomic totals, which the take methods read and
 * clear. At other times they only forward.
 */
#include "bench/plugin_copy_timer.h"

#include <CL/cl.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string_view>

namespace vekt::bench {
namespace {

std::atomic<bool> timing{false};
std::atomic<long long> uploadNanoseconds{0};
std::atomic<long long> downloadNanoseconds{0};
std::atomic<long long> kernelNanoseconds{0};

bool madeByPlugin(const void* returnAddress)
{
    Dl_info info{};
    return dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr &&
           std::string_view(info.dli_fname).ends_with(".ofx");
}

template <typename Function>
Function realFunction(const char* name)
{
    // RTLD_NEXT starts the search after this module. A plain lookup could find the function
    // defined here, which would then call itself without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename Call>
cl_int timed(std::atomic<long long>& total, Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    const cl_int status = call();
    total += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                 .count();
    return status;
}

double take(std::atomic<long long>& total)
{
    // Reads and clears in one step, so a copy added by another thread at that moment is not lost.
    return static_cast<double>(total.exchange(0)) / 1e9;
}

}  // namespace

PluginCopyTimer::PluginCopyTimer()
{
    uploadNanoseconds = 0;
    downloadNanoseconds = 0;
    kernelNanoseconds = 0;
    // Switched on last, so that no copy is counted and then wiped by the resets above.
    timing = true;
}

PluginCopyTimer::~PluginCopyTimer()
{
    timing = false;
}

double PluginCopyTimer::takeUploadSeconds()
{
    return take(uploadNanoseconds);
}

double PluginCopyTimer::takeKernelSeconds()
{
    return take(kernelNanoseconds);
}

double PluginCopyTimer::takeDownloadSeconds()
{
    return take(downloadNanoseconds);
}

}  // namespace vekt::bench

using namespace vekt::bench;

extern "C" {

[[gnu::visibility("default")]] cl_int
clEnqueueWriteImage(cl_command_queue queue, cl_mem image, cl_bool blocking, const size_t* origin,
                    const size_t* region, size_t rowPitch, size_t slicePitch, const void* pointer,
                    cl_uint waitCount, const cl_event* waitList, cl_event* event)
{
    // Looked up on the first call and kept, so later calls pay nothing for it.
    static const auto real = realFunction<decltype(&clEnqueueWriteImage)>("clEnqueueWriteImage");
    const auto call = [&] {
        return real(queue, image, blocking, origin, region, rowPitch, slicePitch, pointer,
                    waitCount, waitList, event);
    };
    // The return address has to be taken in this function itself. Inside a helper it would lead
    // back to the executable and no call would count as a plug-in's.
    if (!timing || !madeByPlugin(__builtin_return_address(0))) return call();
    return timed(uploadNanoseconds, call);
}

[[gnu::visibility("default")]] cl_int
clEnqueueReadImage(cl_command_queue queue, cl_mem image, cl_bool blocking, const size_t* origin,
                   const size_t* region, size_t rowPitch, size_t slicePitch, void* pointer,
                   cl_uint waitCount, const cl_event* waitList, cl_event* event)
{
    static const auto real = realFunction<decltype(&clEnqueueReadImage)>("clEnqueueReadImage");
    const auto call = [&] {
        return real(queue, image, blocking, origin, region, rowPitch, slicePitch, pointer,
                    waitCount, waitList, event);
    };
    if (!timing || !madeByPlugin(__builtin_return_address(0))) return call();
    timed(kernelNanoseconds, [&] { return clFinish(queue); });
    return timed(downloadNanoseconds, call);
}

}  // extern "C"
