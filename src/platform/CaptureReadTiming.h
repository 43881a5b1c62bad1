#pragma once
#include <chrono>
#include <optional>

namespace lumivane {

// When a capture reads the screen after notices of drawing. A burst of drawing (a client painting
// its picture in many small parts) is read once, when it has been quiet for a moment or has gone
// on for a while, so its parts do not become pictures of their own. Reads keep to the minimum
// interval's rate: drawing that never pauses is read once per interval, the time a read takes
// not counted against the next (never sooner than half an interval after a read).
class CaptureReadTiming {
public:
    using Duration = std::chrono::nanoseconds;

    explicit CaptureReadTiming(Duration minimumInterval);

    // Something was drawn (one or more notices taken in at `now`).
    void noticed(Duration now);
    // When the drawing noticed should be read; absent when nothing waits.
    std::optional<Duration> readAt() const;
    // When the drawing that waits was first noticed; absent when nothing waits.
    std::optional<Duration> firstNotice() const { return firstNotice_; }
    // The screen was read at `now`: what was noticed before is taken care of.
    void didRead(Duration now);
    // A read due at `now` was given up for want of a free picture: the drawing waits an interval.
    void skipped(Duration now) { nextRead_ = now + interval_; }

    // Quiet this long after the last notice, a burst counts as drawn.
    static constexpr Duration kQuiet = std::chrono::microseconds(500);

private:
    Duration interval_;
    Duration longestBurst_;
    Duration nextRead_; // the earliest next read
    std::optional<Duration> firstNotice_, lastNotice_;
};

} // namespace lumivane
