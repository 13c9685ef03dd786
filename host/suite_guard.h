// Keeps C++ exceptions from crossing into plug-in code through a suite function.
#pragma once

#include <new>

#include "openfx/core.h"

namespace vekt::host {

template <typename Body>
OfxStatus guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatErrFatal;
    }
}

}  // namespace vekt::host
