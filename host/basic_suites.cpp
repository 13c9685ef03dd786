// The memory, multi-thread, message, progress and time-line suites.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/effect_object.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/render_state.h"
#include "host/suite_guard.h"
#include "host/suites.h"

namespace vekt::host {

namespace {

// Null for a handle that leads to no effect. Callers take that as having nowhere to record, not as
// an error.
Host* hostOfEffect(void* handle)
{
    EffectObject* effect = effectOf(static_cast<OfxImageEffectHandle>(handle));
    return effect != nullptr ? &effect->host() : nullptr;
}

OfxStatus memoryAlloc(void* handle, std::size_t size, void** data)
{
    // A zero-size request allocates one byte, because malloc(0) may return null, which would be
    // taken for running out of memory.
    if (data == nullptr) return kOfxStatErrBadHandle;
    *data = std::malloc(size == 0 ? 1 : size);
    if (*data == nullptr) return kOfxStatErrMemory;
    if (Host* host = hostOfEffect(handle)) host->hooks().record(HostEvent::MemoryAllocated, 1);
    return kOfxStatOK;
}

OfxStatus memoryFree(void* data)
{
    std::free(data);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemorySuite = {memoryAlloc, memoryFree};

// Per-thread state behind `multiThreadIndex` and `multiThreadIsSpawnedThread`. A thread not
// started by `multiThread` keeps 0 and false, so index 0 alone does not tell a worker from the
// caller.
thread_local unsigned int threadIndex = 0;
thread_local bool spawnedThread = false;

OfxStatus multiThread(OfxThreadFunctionV1 function, unsigned int threads, void* argument)
{
    if (function == nullptr) return kOfxStatErrBadHandle;
    if (threads == 0) threads = 1;
    return guarded([&] {
        std::vector<std::thread> workers;
        // Each index gets a new thread, index 0 included, so the caller just waits: 4 threads run
        // indices 0 to 3. The lambda captures by value because `i` changes while earlier workers
        // run.
        for (unsigned int i = 0; i < threads; ++i) {
            workers.emplace_back([=] {
                threadIndex = i;
                spawnedThread = true;
                function(i, threads, argument);
            });
        }
        // Joining before the return lets `argument` point into the caller's stack frame.
        for (std::thread& worker : workers) worker.join();
        return kOfxStatOK;
    });
}

OfxStatus multiThreadNumCPUs(unsigned int* count)
{
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    if (count == nullptr) return kOfxStatErrBadHandle;
    *count = std::max(1u, std::thread::hardware_concurrency());
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index)
{
    if (index == nullptr) return kOfxStatErrBadHandle;
    *index = threadIndex;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread()
{
    return spawnedThread ? 1 : 0;
}

OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount)
{
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    return guarded([&] {
        auto* created = new std::recursive_mutex;
        // The new mutex starts locked `lockCount` times by the calling thread, which must unlock
        // it as often before another thread can take it. A zero or negative count leaves it
        // unlocked.
        for (int i = 0; i < lockCount; ++i) created->lock();
        *mutex = reinterpret_cast<OfxMutexHandle>(created);
        return kOfxStatOK;
    });
}

std::recursive_mutex* mutexOf(OfxMutexHandle mutex)
{
    // Undoes the cast made in `mutexCreate`, so the handle must have come from there.
    return reinterpret_cast<std::recursive_mutex*>(mutex);
}

OfxStatus mutexDestroy(const OfxMutexHandle mutex)
{
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    delete mutexOf(mutex);
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle mutex)
{
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    mutexOf(mutex)->lock();
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle mutex)
{
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    mutexOf(mutex)->unlock();
    return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle mutex)
{
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    // The mutex is recursive, so this succeeds for a thread that already holds it, and that
    // success needs its own unlock.
    return mutexOf(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// Filled by position. The four entries from mutexDestroy on share one signature, so swapping two
// of them would still compile.
const OfxMultiThreadSuiteV1 kMultiThreadSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread,
    mutexCreate, mutexDestroy,       mutexLock,        mutexUnLock,
    mutexTryLock,
};

std::string format(const char* text, va_list args)
{
    if (text == nullptr) return {};
    // A va_list can be walked only once, so the measuring pass uses a copy and leaves `args` for
    // the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, text, copy);
    va_end(copy);
    // On a formatting error the raw text is returned rather than nothing.
    if (size < 0) return text;
    // One extra byte holds the terminator that vsnprintf writes, dropped again afterwards: "frame
    // %d" with 12 measures 8, allocates 9 and ends at 8.
    std::string result(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), text, args);
    result.pop_back();
    return result;
}

Instance* instanceOf(void* handle);

enum class Persistence { Once, Kept };

// Keeps the message with the host's, with the render of the instance in progress on this
// thread if there is one, and as the instance's persistent message when asked.
OfxStatus post(void* handle, const char* type, const char* id, const char* text, va_list args,
               Persistence persistence)
{
    return guarded([&] {
        Host* host = hostOfEffect(handle);
        if (host == nullptr) return kOfxStatOK;
        HostMessage said{type != nullptr ? type : "", id != nullptr ? id : "", format(text, args)};
        Instance* instance = instanceOf(handle);
        // Must come before the moves below, after which `said` no longer holds the message.
        if (instance != nullptr && persistence == Persistence::Kept) {
            instance->setPersistentMessage(said);
        }
        ActiveRender* render = ActiveRender::current();
        // The render on this thread may belong to another instance, so the instances are compared;
        // on a mismatch the message goes to the host's list.
        if (render != nullptr && instance != nullptr && &render->instance() == instance) {
            render->addMessage(std::move(said));
        } else {
            host->addMessage(std::move(said));
        }
        return kOfxStatOK;
    });
}

OfxStatus message(void* handle, const char* type, const char* id, const char* text, ...)
{
    va_list args;
    va_start(args, text);
    const OfxStatus status = post(handle, type, id, text, args, Persistence::Once);
    va_end(args);
    return status;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* text,
                               ...)
{
    va_list args;
    va_start(args, text);
    const OfxStatus status = post(handle, type, id, text, args, Persistence::Kept);
    va_end(args);
    return status;
}

OfxStatus clearPersistentMessage(void* handle)
{
    return guarded([&] {
        if (Instance* instance = instanceOf(handle)) instance->clearPersistentMessage();
        return kOfxStatOK;
    });
}

const OfxMessageSuiteV1 kMessageSuiteV1 = {message};
const OfxMessageSuiteV2 kMessageSuiteV2 = {message, setPersistentMessage, clearPersistentMessage};

Instance* instanceOf(void* handle)
{
    // Null both for an unknown handle and for an effect object without an instance, so callers
    // need a single test.
    EffectObject* effect = effectOf(static_cast<OfxImageEffectHandle>(handle));
    return effect != nullptr ? effect->instance() : nullptr;
}

// Starting and ending progress keep no state here; they just check that the handle leads to an
// instance, and the labels are ignored.
OfxStatus progressStartV1(void* handle, const char*)
{
    return instanceOf(handle) != nullptr ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus progressStartV2(void* handle, const char*, const char*)
{
    return instanceOf(handle) != nullptr ? kOfxStatOK : kOfxStatErrBadHandle;
}

// The host stops a render that reports progress while it is aborting.
OfxStatus progressUpdate(void* handle, double)
{
    Instance* instance = instanceOf(handle);
    if (instance == nullptr) return kOfxStatErrBadHandle;
    // The reported fraction is ignored; the answer depends on the instance's abort state.
    return instance->aborting() ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus progressEnd(void* handle)
{
    return instanceOf(handle) != nullptr ? kOfxStatOK : kOfxStatErrBadHandle;
}

// The two versions differ in their start function alone, which takes one more string in version 2.
const OfxProgressSuiteV1 kProgressSuiteV1 = {progressStartV1, progressUpdate, progressEnd};
const OfxProgressSuiteV2 kProgressSuiteV2 = {progressStartV2, progressUpdate, progressEnd};

OfxStatus getTime(void* handle, double* time)
{
    Instance* instance = instanceOf(handle);
    if (instance == nullptr || time == nullptr) return kOfxStatErrBadHandle;
    *time = instance->currentTime();
    return kOfxStatOK;
}

OfxStatus gotoTime(void* handle, double time)
{
    Instance* instance = instanceOf(handle);
    if (instance == nullptr) return kOfxStatErrBadHandle;
    instance->setCurrentTime(time);
    return kOfxStatOK;
}

OfxStatus getTimeBounds(void* handle, double* first, double* last)
{
    Instance* instance = instanceOf(handle);
    // Both pointers are checked before either is written, so a failed call changes neither.
    if (instance == nullptr || first == nullptr || last == nullptr) return kOfxStatErrBadHandle;
    const OfxRangeD range = instance->frameRange();
    *first = range.min;
    *last = range.max;
    return kOfxStatOK;
}

const OfxTimeLineSuiteV1 kTimeLineSuite = {getTime, gotoTime, getTimeBounds};

}  // namespace

// This and the accessors below return references to constant tables that last until the program
// ends, so callers may keep them.
const OfxMemorySuiteV1& memorySuite()
{
    return kMemorySuite;
}
const OfxMultiThreadSuiteV1& multiThreadSuite()
{
    return kMultiThreadSuite;
}
const OfxMessageSuiteV1& messageSuiteV1()
{
    return kMessageSuiteV1;
}
const OfxMessageSuiteV2& messageSuiteV2()
{
    return kMessageSuiteV2;
}
const OfxProgressSuiteV1& progressSuiteV1()
{
    return kProgressSuiteV1;
}
const OfxProgressSuiteV2& progressSuiteV2()
{
    return kProgressSuiteV2;
}
const OfxTimeLineSuiteV1& timeLineSuite()
{
    return kTimeLineSuite;
}

}  // namespace vekt::host
