// The time plug-ins spend copying images between host memory and their own OpenCL device. The
// benchmark executable stands in for clEnqueueWriteImage and clEnqueueReadImage and times the
// calls made from modules named *.ofx; before a read it waits for the queue, so that the
// kernels' time is not counted as the download's.
#pragma once

namespace vekt::bench {

// Times the plug-ins' copies while it lives; only one may exist at a time.
class PluginCopyTimer {
public:
    PluginCopyTimer();
    ~PluginCopyTimer();
    PluginCopyTimer(const PluginCopyTimer&) = delete;
    PluginCopyTimer& operator=(const PluginCopyTimer&) = delete;

    // Since the last call of each: the copies to the device, the wait for the kernels before
    // the read, and the read.
    double takeUploadSeconds();
    double takeKernelSeconds();
    double takeDownloadSeconds();
};

}  // namespace vekt::bench
