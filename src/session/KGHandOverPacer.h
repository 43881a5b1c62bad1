#pragma once
#include <chrono>

namespace lumivane {

// When a read picture may go to the encoder. A picture goes at once when the minimum interval
// since the last hand-over has passed and the stream is not ahead of its rate; otherwise it waits
// for the rest, and a little longer (the grace), so that a newer picture read just then takes its
// place and goes at once instead of one that is a frame old. The rate is a ceiling: over any span
// no more pictures go than the rate allows, plus the one the minimum interval's leeway lets through
// early. The leeway (the frame interval less the minimum interval) absorbs the jitter of a screen
// drawn at exactly the stream's rate, so its pictures never wait; and it lets a screen drawn at
// twice the rate send every other picture as it is read.
//
// A picture read late (a busy machine) keeps the schedule when it is less than an interval late:
// the next picture, read on time, waits at most for the rest of the minimum interval since the late
// one, and none is dropped for it.
//
// A screen drawn at exactly the rate keeps whatever wait it once took (after a pause moved the
// schedule, or an extra read used a place in it): each picture comes as early as the last and
// would wait as long, for ever. So a picture that must wait right after a held one is held a whole
// interval longer, for the next picture to take its place: that one goes at once, and the stream
// is back on time for one picture dropped.
//
// Times are the pictures' capture times, on the clock the capture stamps with.
class KGHandOverPacer {
public:
    using Duration = std::chrono::nanoseconds;

    // `frameInterval`: one over the stream's rate; `minimumInterval`: the least time between two
    // hand-overs (at most the frame interval).
    KGHandOverPacer(Duration frameInterval, Duration minimumInterval);
    // The stream's pacer: a minimum interval a little under half the frame interval, so that of a
    // screen drawn at twice the rate every other picture goes as it is read, a little early or not.
    static KGHandOverPacer forFrameInterval(Duration frameInterval) {
        return KGHandOverPacer(frameInterval, frameInterval * 7 / 16);
    }

    // How long a picture read at `time` must wait; zero when it may go now.
    Duration waitBefore(Duration time) const;
    // How long past its wait a waiting picture is held for a newer one: a quarter of the interval.
    Duration grace() const { return frameInterval_ / 4; }
    // How long a picture read at `time` is held before it goes, unless a newer one takes its place:
    // zero when it may go now; its wait alone when only the minimum interval since the last
    // hand-over keeps it; else its wait and the grace, or its wait and a whole interval when the
    // last picture to go had been held too.
    Duration holdFor(Duration time) const;
    // The longest hold: two intervals.
    Duration longestHold() const { return 2 * frameInterval_; }
    // A picture goes at `time` (its capture time, or the end of its hold, then `held`).
    void handedOver(Duration time, bool held = false);

    Duration frameInterval() const { return frameInterval_; }
    Duration minimumInterval() const { return frameInterval_ - leeway_; }

private:
    Duration frameInterval_;
    Duration leeway_;
    bool started_ = false;
    bool lastHeld_ = false;
    // When the next picture would be due at exactly the stream's rate.
    Duration due_{0};
    // The last hand-over.
    Duration last_{0};
};

} // namespace lumivane
