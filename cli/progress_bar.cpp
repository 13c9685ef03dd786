#include "cli/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace vekt::cli {

namespace {

constexpr int kBarWidth = 30;

std::string duration(double seconds)
{
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(int steps, std::string unit)
    : steps_(steps),
      unit_(std::move(unit)),
      shown_(steps > 1 && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now())
{
    if (shown_) draw("");
}

ProgressBar::~ProgressBar()
{
    if (shown_) std::fputs("\n", stderr);
}

void ProgressBar::advance(const std::string& what)
{
    ++done_;
    if (shown_) draw(what);
}

void ProgressBar::draw(const std::string& what) const
{
    const int filled = steps_ > 0 ? done_ * kBarWidth / steps_ : kBarWidth;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::string left;
    if (done_ > 0 && done_ < steps_) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        left = ", " + duration(elapsed / done_ * (steps_ - done_)) + " left";
    }
    // Cleared to the end of the line, for a shorter line after a longer one.
    std::fprintf(stderr, "\r[%s] %d/%d %s%s%s\x1b[K", bar.c_str(), done_, steps_, unit_.c_str(),
                 what.empty() ? "" : (", " + what).c_str(), left.c_str());
    std::fflush(stderr);
}

}  // namespace vekt::cli
