// Every plug-in as the reliability tests drive it: created in its own second context with a
// source on every input clip, and a small good frame by which a usable instance is told from a
// broken one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {

struct PluginUnderTest {
    std::string deliverable;
    std::string context;
    // Whether it renders with OpenCL; Time Slice renders on the CPU.
    bool openCL = true;
};

// Every GPU effect that has a description, then Time Slice.
std::vector<PluginUnderTest> pluginsUnderTest();
std::string nameOfPlugin(const ::testing::TestParamInfo<PluginUnderTest>& info);

// Created in the plug-in's context, every input clip showing a still image.
EffectUnderTest prepare(const PluginUnderTest& plugin, host::HostOptions options = {});
void connectSources(host::Instance& instance);

// The window and initial output of the good frame.
host::RenderRequest goodRequest();
// Renders the good frame, expecting success.
Image goodFrame(host::Instance& instance);
// The good frame of an instance made afresh, with every parameter at its default.
Image freshGoodFrame(const PluginUnderTest& plugin);

// Every image the host handed out came back once, nothing unknown came back, and no image of
// another size than the window was written outside what the render may draw.
::testing::AssertionResult imagesAccountedFor(const host::HostCounters& counters);

// Puts every parameter back to its default.
void resetParams(host::Instance& instance);

}  // namespace vekt::testing
