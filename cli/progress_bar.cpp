/*
 * Writes progress to standard error in one of two forms, chosen by whether it is a terminal: a bar
 * redrawn in place, or one stamped line per frame. RenderProgress needs starting before the first
 * written, since it sets the frame count, the clocks and the bar; finished comes last. Durations
 * use the steady clock, so a change of the system time cannot distort them.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace vekt::cli {

namespace {

constexpr int kBarWidth = 30;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rounded to the nearest second, with no hour field: 125.6 gives 2:06 and two hours give 120:00.
std::string duration(double seconds)
{
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The wall-clock time a log line starts with, to the millisecond, with the zone's offset
// from UTC, as ISO 8601 writes it: "2027-01-04T14:30:05.123+0000".
std::string timeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    char text[64];
    // Milliseconds are cut, not rounded, so 999.9 stays 999 and never needs a carry into the
    // seconds already formatted.
    std::snprintf(text, sizeof text, "%s.%03ld%s", date, now.tv_nsec / 1'000'000, zone);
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
    // Rounds down, so the bar is full only at the last step: 7 of 20 gives 7 * 30 / 20 = 10 marks.
    // done_ must not pass steps_, or the count of dots would go negative.
    const int filled = steps_ > 0 ? done_ * kBarWidth / steps_ : kBarWidth;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::string left;
    // The mean time per step so far, times the steps left: 5 of 20 done in 10 s gives 2 s * 15,
    // shown as 0:30. Before the first step there is no mean to use.
    if (done_ > 0 && done_ < steps_) {
        left = ", " + duration(secondsSince(start_) / done_ * (steps_ - done_)) + " left";
    }
    // Cleared to the end of the line, for a shorter line after a longer one.
    std::fprintf(stderr, "\r[%s] %d/%d %s%s%s\x1b[K", bar.c_str(), done_, steps_, unit_.c_str(),
                 what.empty() ? "" : (", " + what).c_str(), left.c_str());
    std::fflush(stderr);
}

RenderProgress::RenderProgress() : terminal_(isatty(STDERR_FILENO) != 0) {}

void RenderProgress::starting(int frameCount)
{
    frameCount_ = frameCount;
    start_ = last_ = std::chrono::steady_clock::now();
    if (terminal_) bar_.emplace(frameCount, "frames");
}

void RenderProgress::written(int frame, const std::filesystem::path& file)
{
    ++done_;
    // On a terminal bar_ exists even for a single frame, where ProgressBar draws nothing, so that
    // render gets no log line either.
    if (bar_) {
        bar_->advance("frame " + std::to_string(frame));
        return;
    }
    // Read before last_ is moved on; the first frame counts from starting.
    const double seconds = secondsSince(last_);
    last_ = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%s frame %d written in %.2f s (%d of %d): %s\n", timeStamp().c_str(),
                 frame, seconds, done_, frameCount_, file.c_str());
    std::fflush(stderr);
}

void RenderProgress::finished()
{
    if (terminal_) return;
    const double seconds = secondsSince(start_);
    std::fprintf(stderr, "%s %d %s written in %.2f s, %.2f s a frame\n", timeStamp().c_str(), done_,
                 done_ == 1 ? "frame" : "frames", seconds, done_ > 0 ? seconds / done_ : 0.0);
    std::fflush(stderr);
}

}  // namespace vekt::cli
