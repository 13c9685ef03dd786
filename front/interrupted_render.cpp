/*
 * Tells the user how far a render had got when a signal ends the program. The render side keeps
 * two counts, the frames asked for and the frames written whole, and the handler reads them to
 * build one line for stderr. After that line it hands the signal back to its default action, so
 * the program still ends by that signal. Before a render has started the asked count is zero and
 * the handler ends the program without a message.
 */
#include "front/interrupted_render.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vekt::front {

namespace {

std::atomic<int> framesAsked{0};
std::atomic<int> framesWhole{0};

// A lock inside the atomic could be held by the very thread the signal interrupts, and the handler
// would then wait forever.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the counts");

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only what a signal handler may call: no allocation, no stdio.
void append(char* text, std::size_t& length, std::size_t room, const char* part)
{
    while (*part != '\0' && length + 1 < room) text[length++] = *part++;
}

// Digits come out lowest first, so 305 is stored as 5, 0, 3 and copied backwards. The do loop lets
// zero still give one digit; a negative number is written as 0.
void appendNumber(char* text, std::size_t& length, std::size_t room, int number)
{
    char digits[16];
    int count = 0;
    unsigned value = number < 0 ? 0U : static_cast<unsigned>(number);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 15);
    while (count > 0 && length + 1 < room) text[length++] = digits[--count];
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "a signal";
    }
}

extern "C" void sayAndEnd(int signal)
{
    const int asked = framesAsked.load();
    if (asked > 0) {
        char text[200];
        std::size_t length = 0;
        append(text, length, sizeof text, "\nvekt-render: interrupted by ");
        append(text, length, sizeof text, signalName(signal));
        append(text, length, sizeof text, ": ");
        appendNumber(text, length, sizeof text, framesWhole.load());
        append(text, length, sizeof text, " of ");
        appendNumber(text, length, sizeof text, asked);
        append(text, length, sizeof text,
               asked == 1 ? " frame is written whole\n" : " frames are written whole\n");
        const ssize_t ignored = write(STDERR_FILENO, text, length);
        static_cast<void>(ignored);
    }
    // The signal stays blocked while its own handler runs, so the raised one waits until this
    // returns and then meets the default action. A parent process therefore sees a death by
    // signal, not an ordinary exit.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

}  // namespace

void sayWhenInterrupted()
{
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        // With a null new action, sigaction only reports the current one, so an ignored signal
        // stays ignored.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = sayAndEnd;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

void renderStarting(int frames)
{
    // Cleared before the new total is stored, so a signal between the two lines cannot pair the
    // new total with an earlier render's count.
    framesWhole.store(0);
    framesAsked.store(frames);
}

void frameWhole()
{
    framesWhole.fetch_add(1);
}

}  // namespace vekt::front
