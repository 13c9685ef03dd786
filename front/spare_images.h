// Images a pipeline of frames is done with, kept for the frames to come: a steady stream of frames
// then allocates and faults in no memory. Any thread may give or take.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "host/image.h"

namespace vekt::front {

class SpareImages {
public:
    // Keeps at most `mostKept`; those given beyond are freed.
    explicit SpareImages(std::size_t mostKept) : mostKept_(mostKept) {}

    void give(host::Image image);
    // An empty image when there is none.
    host::Image take();

private:
    std::size_t mostKept_;
    std::mutex mutex_;
    std::vector<host::Image> spares_;
};

}  // namespace vekt::front
