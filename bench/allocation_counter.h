// Heap calls made by plug-in code. The benchmark executable interposes malloc, calloc, realloc
// and free; while a count is open, each call is attributed by its return address to the module
// that made it, and counted when that module's file name ends in ".ofx". The plug-ins link the
// C++ runtime statically, so their operator new calls malloc from their own module.
#pragma once

namespace vekt::bench {

// Counts from construction to destruction; one count at a time.
class PluginHeapCount {
public:
    PluginHeapCount();
    PluginHeapCount(const PluginHeapCount&) = delete;
    PluginHeapCount& operator=(const PluginHeapCount&) = delete;
    ~PluginHeapCount();

    // Calls of malloc, calloc and realloc so far.
    long long allocations() const;
    long long frees() const;
};

}  // namespace vekt::bench
