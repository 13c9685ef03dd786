// What a render tells the user through the host's message suite: the cause of a failure as
// the instance's persistent error, cleared by the next render that succeeds.
#pragma once

#include <string>

#include "framework/effect_instance.h"
#include "openfx/core.h"

namespace vekt {

// Posts `cause` when `status` is a failure, clears an earlier post after a success; returns
// `status`. Hosts without a message suite get the status alone.
OfxStatus reportRender(OfxImageEffectHandle effect, EffectInstance& record, OfxStatus status,
                       const std::string& cause);

// A log message, for what a user may want to know but need not act on.
void postLog(OfxImageEffectHandle effect, const std::string& text);

}  // namespace vekt
