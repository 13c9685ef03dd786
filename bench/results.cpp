/*
 * Computes the memory path's reference time and holds the single Results object that the
 * benchmarks fill.
 */
#include "bench/results.h"

namespace vekt::bench {

double MemoryPathFigures::referenceSeconds() const
{
    // Without upload times the upload counts as zero.
    const double upload = plainUploadTimes.empty() ? 0.0 : plainUploadTimes.median();
    return openCLKernelTimes.median() + static_cast<double>(inputs) * upload +
           plainDownloadTimes.median();
}

Results& results()
{
    static Results gathered;
    return gathered;
}

}  // namespace vekt::bench
