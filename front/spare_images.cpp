/*
 * Keeps spare images as a stack behind one mutex, so the image given last is the first taken
 * again.
 */
#include "front/spare_images.h"

namespace vekt::front {

void SpareImages::give(host::Image image)
{
    const std::lock_guard lock(mutex_);
    if (spares_.size() < mostKept_) spares_.push_back(std::move(image));
}

host::Image SpareImages::take()
{
    const std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    host::Image spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

}  // namespace vekt::front
