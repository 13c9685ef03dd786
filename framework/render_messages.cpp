/*
 * Turns a render's outcome into host messages. A failure becomes the instance's persistent error
 * through version 2 of the message suite, or a one-off message when that version is absent. The
 * `messagePosted` flag links one render to the next: a persistent post sets it, and a later
 * success resets it and clears the post.
 */
#include "framework/render_messages.h"

#include "framework/host_suites.h"
#include "openfx/message.h"

namespace vekt {
namespace {

constexpr const char* kRenderMessageId = "vekt.render";

// Fetched when used, rarely: only around failures.
const OfxMessageSuiteV2* persistentMessages()
{
    return static_cast<const OfxMessageSuiteV2*>(
        gHost->fetchSuite(gHost->host, kOfxMessageSuite, 2));
}

}  // namespace

OfxStatus reportRender(OfxImageEffectHandle effect, EffectInstance& record, OfxStatus status,
                       const std::string& cause)
{
    if (status == kOfxStatOK) {
        // The exchange reads and resets the flag in one step, so of two renders succeeding
        // together just one clears the message.
        if (record.messagePosted.exchange(false)) {
            if (const OfxMessageSuiteV2* messages = persistentMessages()) {
                messages->clearPersistentMessage(effect);
            }
        }
        return status;
    }
    const std::string text = cause.empty() ? "the render failed" : cause;
    if (const OfxMessageSuiteV2* messages = persistentMessages()) {
        // Passing the cause through "%s" keeps a percent sign in it from being read as a format.
        messages->setPersistentMessage(effect, kOfxMessageError, kRenderMessageId, "%s",
                                       text.c_str());
        record.messagePosted = true;
    } else if (gSuites.message != nullptr) {
        gSuites.message->message(effect, kOfxMessageError, kRenderMessageId, "%s", text.c_str());
    }
    return status;
}

void postLog(OfxImageEffectHandle effect, const std::string& text)
{
    if (gSuites.message != nullptr) {
        gSuites.message->message(effect, kOfxMessageLog, "vekt.device", "%s", text.c_str());
    }
}

}  // namespace vekt
