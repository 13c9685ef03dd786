// What a host chooses, read from a fuzzer's input: the images on the input clips, the
// parameters' values and keyframes, and each render's time, window and OpenCL set-up.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/instance.h"
#include "tests/fuzz/fuzz_input.h"

namespace vekt::fuzzing {

// Each input clip gets a still image of its own bounds and content, or now and then none.
void connectSources(FuzzInput& in, host::Instance& instance);

// Each parameter keeps its default, or takes one value or two keyframes from the input.
void setParams(FuzzInput& in, host::Instance& instance);

// Any window, but one the host would back with real memory stays small, so that every render
// is quick: large windows are for the host and the plug-in to refuse.
host::Bounds fuzzedWindow(FuzzInput& in);

// The window's sides fit an int and it is not inverted.
bool windowIsValid(const host::Bounds& window);
// Valid, and one the host backs with images.
bool windowIsSmall(const host::Bounds& window);

// Now and then a clip's OpenCL image of another size than the window.
std::optional<host::ImageExtent> fuzzedExtent(FuzzInput& in);

}  // namespace vekt::fuzzing
