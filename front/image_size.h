// Image sizes as the command line gives them: "1920x1080".
#pragma once

#include <string_view>

#include "host/image.h"

namespace vekt::front {

// Bounds from (0, 0); throws UsageError naming `option` for anything but two whole numbers
// from 1 to 16384 joined by an 'x', or for more pixels than the host's largest window.
host::Bounds parseSize(std::string_view text, std::string_view option);

}  // namespace vekt::front
