// What the benchmarks measured in this run, gathered for the summary printed at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/effect_cases.h"
#include "bench/effect_rig.h"
#include "bench/frame_statistics.h"

namespace vekt::bench {

// One effect at one frame size and depth, with the references timed in the same frames.
struct EffectFigures {
    const EffectCase* effect;
    FrameFormat format;
    // The clip images read and written per frame, in bytes.
    std::size_t effectiveBytes;
    std::size_t memoryCopyBytes;
    FrameTimes effectTimes;
    FrameTimes ceilingTimes;
    FrameTimes memoryTimes;
    FrameTimes cpuTimes;
    int programsBuiltAfterFirstFrame;
};

struct HostCostFigures {
    const EffectCase* effect;
    double hostCallsPerRender;
    double allocationsPerRender;
    double freesPerRender;
    int programsBuiltAfterFirstFrame;
};

// The first frame on a new host and OpenCL context.
struct FirstFrameFigures {
    const EffectCase* effect;
    FrameFormat format;
    // A new host, its OpenCL context, the plug-in loaded and described and an instance made.
    double setupSeconds;
    double firstFrameSeconds;
    double uploadSeconds;
    double steadyFrameSeconds;
};

struct TimeSliceFigures {
    FrameFormat format;
    FrameTimes frameTimes;
};

struct EndToEndProcessFigures {
    int frames;
    double wallSeconds;
    int exitStatus;
};

// Per-frame parts of what vekt-render does, measured through the host library.
struct EndToEndDriverFigures {
    int frames;
    double wallSeconds;
    FrameTimes read;
    FrameTimes upload;
    FrameTimes kernel;
    FrameTimes download;
    FrameTimes write;
};

// One host transfer between a frame in host memory and an OpenCL image, with a plain memcpy of
// the frame's bytes timed in the same iterations.
struct ImagePathFigures {
    std::string transfer;
    FrameFormat format;
    FrameTimes transferTimes;
    FrameTimes memcpyTimes;
};

// One effect rendering images in memory on the plug-in's own device, against the OpenCL path's
// kernels and one plain upload and download of the same images, timed in the same run.
struct MemoryPathFigures {
    const EffectCase* effect;
    FrameFormat format;
    FrameTimes frameTimes;  // the render action, as the host sees it
    FrameTimes uploadTimes;
    FrameTimes kernelTimes;  // the wait for the queue before the read
    FrameTimes downloadTimes;
    FrameTimes openCLKernelTimes;  // the OpenCL path's frame, its sources already on the device
    FrameTimes plainUploadTimes;   // one source frame, one blocking write
    FrameTimes plainDownloadTimes;
    std::size_t inputs;

    // The OpenCL path's kernels plus a plain upload of each source and a plain download.
    double referenceSeconds() const;
};

struct Results {
    std::vector<EffectFigures> effects;
    std::vector<MemoryPathFigures> memoryPaths;
    std::vector<HostCostFigures> hostCosts;
    std::vector<FirstFrameFigures> firstFrames;
    std::vector<ImagePathFigures> imagePaths;
    std::optional<TimeSliceFigures> timeSlice;
    std::optional<EndToEndProcessFigures> endToEndProcess;
    std::optional<EndToEndDriverFigures> endToEndDriver;
    // The table of vekt-render against its peers, with the worker and memory figures.
    std::string endToEndPeers;
    // What could not be measured, and why.
    std::vector<std::string> notes;
};

Results& results();

}  // namespace vekt::bench
